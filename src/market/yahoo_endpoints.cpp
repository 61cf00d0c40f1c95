/*
 * Builds the client's hosts from an optional base text and forms each route's URL,
 * percent-encoding every symbol, period, interval and crumb put into it. from_base splits the text
 * at its first comma into the main and the other API base. on_other_host swaps one base for the
 * other at a URL's start, so a failed request can be asked of the second host. Every data URL
 * hangs below api_base.
 */
#include "market/yahoo_endpoints.hpp"

namespace tarnivex {

namespace {

std::string trimmed_base(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '/')) text.remove_suffix(1);
    return std::string(text);
}

// Whether `url` is `base` followed by a path, a query or nothing.
bool below(const std::string& url, const std::string& base) {
    if (base.empty() || url.compare(0, base.size(), base) != 0) return false;
    return url.size() == base.size() || url[base.size()] == '/' || url[base.size()] == '?';
}

}  // namespace

YahooEndpoints YahooEndpoints::from_base(const std::optional<std::string>& base) {
    const std::string given = base ? *base : std::string();
    const std::size_t comma = given.find(',');
    // Without a comma, find gives npos and substr takes the whole text.
    const std::string root = trimmed_base(std::string_view(given).substr(0, comma));
    // An empty or all-space base gives the real hosts, with the home page as the next cookie URL;
    // a given base has no next cookie URLs.
    if (root.empty()) {
        return YahooEndpoints{"https://fc.yahoo.com/", "https://query1.finance.yahoo.com/v1/test/getcrumb",
                              "https://query1.finance.yahoo.com", "https://query2.finance.yahoo.com",
                              {"https://finance.yahoo.com/"}};
    }
    // Without a comma `other` stays empty, and on_other_host then never offers a second host.
    const std::string other = comma == std::string::npos ? "" : trimmed_base(std::string_view(given).substr(comma + 1));
    return YahooEndpoints{root + "/", root + "/v1/test/getcrumb", root, other, {}};
}

std::optional<std::string> YahooEndpoints::on_other_host(const std::string& url) const {
    // Equal bases also give nullopt, so a request is never repeated against the host that just
    // failed.
    if (other_api_base.empty() || other_api_base == api_base) return std::nullopt;
    if (below(url, api_base)) return other_api_base + url.substr(api_base.size());
    if (below(url, other_api_base)) return api_base + url.substr(other_api_base.size());
    return std::nullopt;
}

std::string YahooEndpoints::quote_url(const std::vector<std::string>& symbols, std::string_view crumb) const {
    std::string url = api_base + "/v7/finance/quote?symbols=";
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (i) url += ',';
        // Each symbol is encoded on its own, so only the joining commas stay literal; a comma
        // inside a symbol becomes "%2C".
        url += url_encode(symbols[i]);
    }
    return url + "&crumb=" + url_encode(crumb);
}

std::string YahooEndpoints::summary_url(std::string_view symbol, std::string_view crumb) const {
    return api_base + "/v10/finance/quoteSummary/" + url_encode(symbol) +
           "?modules=price,summaryDetail,assetProfile,quoteType&formatted=false&crumb=" + url_encode(crumb);
}

std::string YahooEndpoints::chart_meta_url(std::string_view symbol, std::string_view crumb) const {
    return chart_url(symbol, "1d", "1d", crumb);
}

std::string YahooEndpoints::chart_url(std::string_view symbol, std::string_view period, std::string_view interval,
                                      std::string_view crumb) const {
    return api_base + "/v8/finance/chart/" + url_encode(symbol) + "?range=" + url_encode(period) +
           "&interval=" + url_encode(interval) + "&crumb=" + url_encode(crumb);
}

std::string YahooEndpoints::chart_url_between(std::string_view symbol, std::int64_t period1, std::int64_t period2,
                                              std::string_view interval, std::string_view crumb) const {
    return api_base + "/v8/finance/chart/" + url_encode(symbol) + "?period1=" + std::to_string(period1) +
           "&period2=" + std::to_string(period2) + "&interval=" + url_encode(interval) + "&crumb=" + url_encode(crumb);
}

std::string url_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            // The high four bits pick the first hex digit and the low four the second: a space
            // (0x20) becomes "%20". The unsigned cast makes bytes of 0x80 and above encode as
            // "%80" to "%FF" rather than index with a negative value.
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace tarnivex
