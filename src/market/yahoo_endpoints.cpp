#include "market/yahoo_endpoints.hpp"

namespace tarnivex {

YahooEndpoints YahooEndpoints::from_base(const std::optional<std::string>& base) {
    if (!base || base->empty()) {
        return YahooEndpoints{"https://fc.yahoo.com/", "https://query1.finance.yahoo.com/v1/test/getcrumb",
                              "https://query1.finance.yahoo.com"};
    }
    std::string root = *base;
    while (!root.empty() && root.back() == '/') root.pop_back();
    return YahooEndpoints{root + "/", root + "/v1/test/getcrumb", root};
}

std::string YahooEndpoints::quote_url(const std::vector<std::string>& symbols, std::string_view crumb) const {
    std::string url = api_base + "/v7/finance/quote?symbols=";
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        if (i) url += ',';
        url += url_encode(symbols[i]);
    }
    return url + "&crumb=" + url_encode(crumb);
}

std::string YahooEndpoints::summary_url(std::string_view symbol, std::string_view crumb) const {
    return api_base + "/v10/finance/quoteSummary/" + url_encode(symbol) +
           "?modules=price,summaryDetail,assetProfile,quoteType&formatted=false&crumb=" + url_encode(crumb);
}

std::string YahooEndpoints::chart_url(std::string_view symbol, std::string_view period, std::string_view interval,
                                      std::string_view crumb) const {
    return api_base + "/v8/finance/chart/" + url_encode(symbol) + "?range=" + url_encode(period) +
           "&interval=" + url_encode(interval) + "&crumb=" + url_encode(crumb);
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
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace tarnivex
