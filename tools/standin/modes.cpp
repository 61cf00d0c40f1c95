/*
 * Puts into effect the service changes listed in modes.hpp, one mode name at a time. Each function
 * takes the mode and tells whether to refuse a request outright, hold it unanswered, or rewrite
 * the symbols or body it would answer with. When the mode does not touch that route, each returns
 * its input unchanged or false. Browser age is judged against Chrome and Firefox calendars
 * computed from `now`, so a pinned date gives the same refusals on every run. The functions read
 * only their arguments and the constant tables.
 */
#include "modes.hpp"

#include "answers.hpp"
#include "fault_answers.hpp"

#include <iterator>

#include <nlohmann/json.hpp>

namespace standin {

namespace {

// Chrome's stable releases as published, 2025-02-04 (133) to 2026-09-08 (153), in seconds since
// 1970 UTC; every 14 days after the last.
constexpr std::int64_t kChromeStable[] = {
    1738627200, 1741046400, 1743465600, 1745884800, 1748304000, 1750723200, 1754352000, 1756771200,
    1759190400, 1761609600, 1764633600, 1768262400, 1770681600, 1773100800, 1775520000, 1777939200,
    1780358400, 1782777600, 1785196800, 1787616000, 1788825600,
};
// The major version of the table's first entry; newest_chrome_at counts up from it.
constexpr int kFirstMajor = 133;
constexpr std::int64_t kFirefox135 = 1738627200;  // Firefox 135 on 2025-02-04, then four-weekly
constexpr int kAnsweredReleasesBack = 6;          // mode a
constexpr int kStrictReleasesBack = 4;            // mode a4

// Reads the decimal digits right after the first "name/" in the agent: -1 when that text is
// absent, 0 when no digit follows the slash, and "Chrome/131.0.6778" gives 131. The loop adds no
// digit once the value reaches 100000, so a long run of digits cannot overflow int.
int major_of(const std::string& agent, const std::string& name) {
    const std::size_t at = agent.find(name + "/");
    if (at == std::string::npos) return -1;
    int major = 0;
    for (std::size_t i = at + name.size() + 1; i < agent.size() && agent[i] >= '0' && agent[i] <= '9' && major < 100000; ++i) {
        major = major * 10 + (agent[i] - '0');
    }
    return major;
}

int chrome_major(const std::string& agent) { return major_of(agent, "Chrome"); }

// How many releases the agent's browser is behind the newest at `now`; a large number for
// an agent that names neither Chrome nor Firefox.
int releases_behind(const std::string& agent, std::int64_t now) {
    // Chrome is tried first, so an agent naming both counts as Chrome; an agent newer than the
    // calendar gives a negative number, which no mode refuses.
    if (const int chrome = chrome_major(agent); chrome >= 0) return newest_chrome_at(now) - chrome;
    if (const int firefox = major_of(agent, "Firefox"); firefox >= 0) return newest_firefox_at(now) - firefox;
    // 1000 is above both limits, so modes a and a4 refuse such an agent.
    return 1000;
}

void answer(httplib::Response& res, int status, const std::string& body, const char* type) {
    res.status = status;
    res.set_content(body, type);
}

const char* const kDeadRoute = R"({"finance":{"result":null,"error":{"code":"Not Found","description":"HTTP 404 Not Found"}}})";

}  // namespace

// Starts at 133 and adds one for each table date at or before `now` except the first, which is 133
// itself: at the second date this gives 134, and from the last date on 153. Past the last date
// each full 14 days adds one more, so 28 days after it gives 155.
int newest_chrome_at(std::int64_t now) {
    int newest = kFirstMajor;
    for (const std::int64_t day : kChromeStable) newest += now >= day && day != kChromeStable[0];
    const std::int64_t last = kChromeStable[std::size(kChromeStable) - 1];
    if (now > last) newest += static_cast<int>((now - last) / (14 * 86'400));
    return newest;
}

int newest_firefox_at(std::int64_t now) {
    // Counts whole 28-day steps since the base date: 27 days after gives 135, 56 days gives 137,
    // and any earlier `now` stays at 135.
    return now <= kFirefox135 ? 135 : 135 + static_cast<int>((now - kFirefox135) / (28 * 86'400));
}

// An empty or unknown name gives false, and parse_options then rejects the --mode flag.
bool valid_mode(const std::string& mode) {
    for (const char* m : {"a", "a4", "b", "c", "d", "d401", "e", "f", "g", "h", "i", "hang1", "hang-quote", "hang-summary",
                          "meta-range", "batch-partial", "cookie503"}) {
        if (mode == m) return true;
    }
    return false;
}

bool mode_accepts_agent(const std::string& mode, const std::string& agent) { return mode == "b" && agent == "Mozilla/5.0"; }

// The checks run in order, and the first that matches sets `res` and returns true. The a/a4 age
// check comes first and covers every route, the cookie route included. Mode e is split over two
// branches, quote together with d and summary on its own, so its chart route matches none and is
// answered as usual.
bool mode_answer(const std::string& mode, const std::string& route, const httplib::Request& req, std::int64_t now,
                 httplib::Response& res) {
    const bool data = route == "quote" || route == "summary" || route == "chart";
    const std::string agent = req.get_header_value("User-Agent");
    const int behind = releases_behind(agent, now);
    if ((mode == "a" && behind > kAnsweredReleasesBack) || (mode == "a4" && behind > kStrictReleasesBack)) {
        answer(res, 429, "Too Many Requests", "text/plain");
        return true;
    }
    // Refused only at the crumb and only for agents carrying "Chrome/"; a Firefox or bare
    // Mozilla/5.0 agent still gets its crumb.
    if (mode == "b" && route == "crumb" && chrome_major(agent) >= 0) {
        answer(res, 429, "Too Many Requests", "text/plain");
        return true;
    }
    if ((mode == "d" || mode == "e") && route == "quote") {
        answer(res, 404, kDeadRoute, "application/json");
        return true;
    }
    if ((mode == "d401" && route == "quote") || (mode == "i" && data)) {
        answer(res, 401, kUnauthorized, "application/json");
        return true;
    }
    if (mode == "e" && route == "summary") {
        answer(res, 404, kDeadRoute, "application/json");
        return true;
    }
    if (mode == "f" && data) {
        answer(res, 429, "Edge: Too Many Requests", "text/html");
        return true;
    }
    if (mode == "cookie503" && route == "cookie") {
        answer(res, 503, "<html><body>Service Unavailable</body></html>", "text/html");
        return true;
    }
    // Matches the range value exactly, whatever other parameters, such as period, come with it.
    if (mode == "g" && route == "chart" && req.has_param("range") && req.get_param_value("range") == "7d") {
        answer(res, 400,
               R"({"chart":{"result":null,"error":{"code":"Bad Request","description":"Invalid input - range 7d"}}})",
               "application/json");
        return true;
    }
    return false;
}

// Keeps indices 0, 2, 4 and so on: {A, B, C, D, E} becomes {A, C, E}, a single symbol stays, and
// an empty list stays empty.
std::vector<std::string> mode_batch_symbols(const std::string& mode, std::vector<std::string> symbols) {
    if (mode != "batch-partial") return symbols;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < symbols.size(); i += 2) kept.push_back(symbols[i]);
    return kept;
}

std::string mode_chart(const std::string& mode, std::string body) {
    if (mode != "meta-range") return body;
    // Parsed without exceptions, so a body that is not JSON comes back unchanged; a parsed one is
    // written out again by dump(), compact, with keys in the library's default sorted order.
    nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
    if (answer.is_discarded()) return body;
    for (auto& result : answer["chart"]["result"]) {
        auto& meta = result["meta"];
        // Only fields that are present are copied, so a meta without the day's high keeps its own
        // 52-week high.
        if (meta.contains("regularMarketDayHigh")) meta["fiftyTwoWeekHigh"] = meta["regularMarketDayHigh"];
        if (meta.contains("regularMarketDayLow")) meta["fiftyTwoWeekLow"] = meta["regularMarketDayLow"];
    }
    return answer.dump();
}

bool mode_hangs(const std::string& mode, const std::string& route, bool first_host) {
    // Requests to the second host are never held, whatever the mode.
    if (!first_host) return false;
    // hang1 holds every route except cookie, the crumb route included.
    if (mode == "hang1") return route != "cookie";
    return (mode == "hang-quote" && route == "quote") || (mode == "hang-summary" && route == "summary");
}

std::string mode_batch(const std::string& mode, std::string body) {
    if (mode != "h") return body;
    // The field goes in front of the first "symbol": text, so it lands in the same object as that
    // key. A body without that exact spelling, for instance with a space before the colon, is
    // returned unchanged.
    const std::size_t at = body.find("\"symbol\":");
    if (at != std::string::npos) body.insert(at, "\"sharesOutstanding\":1e400,");
    return body;
}

}  // namespace standin
