// The whole run through the real client, libcurl and loopback, against the stand-in with its two
// API hosts: an update-all's three refreshes of 130 symbols (two watch lists of 50, a
// profit-and-loss sheet of 50 that writes the sector, ten of them funds) and the rate before them,
// while one host, one route or one cookie host fails as the service's have. What the run still
// writes, what it cost in requests, and what the user is told; the table is printed
// (docs/figures.md).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <set>

#include "clock/clock.hpp"
#include "fake_ui.hpp"
#include "launcher/rate.hpp"
#include "loopback_support.hpp"
#include "market/curl/curl_transport.hpp"
#include "market/messages.hpp"
#include "market/yahoo_client.hpp"
#include "standin_process.hpp"

namespace tarnivex {
namespace {

using nlohmann::json;
using market_texts::Failure;
using testing::StandIn;

constexpr std::int64_t kNow = 1860282000;  // Wednesday 13 December 2028, 10:00 in Japan
constexpr int kSymbols = 130;

std::string name_of(int i) { return "S" + std::to_string(100 + i); }
bool fund(int i) { return i >= 120; }  // ten funds, all on the profit-and-loss sheet

json market() {
    json symbols = json::object();
    for (int i = 0; i < kSymbols; ++i) {
        const double price = 20.0 + i;
        json item = {{"quoteType", fund(i) ? "ETF" : "EQUITY"}, {"regularMarketPrice", price},
                     {"regularMarketPreviousClose", price - 0.5}, {"fiftyTwoWeekHigh", price * 1.2},
                     {"fiftyTwoWeekLow", price * 0.8}, {"regularMarketDayHigh", price + 0.3},
                     {"regularMarketDayLow", price - 0.6}, {"dividendYield", 1.5}, {"currency", "USD"},
                     {"closes", {price - 1, price}}};
        if (!fund(i)) item["sector"] = "Industrials";
        symbols[name_of(i)] = item;
    }
    symbols["USDJPY=X"] = {{"quoteType", "CURRENCY"}, {"regularMarketPrice", 155.2}, {"regularMarketPreviousClose", 154.87},
                           {"closes", {153.5, 154.1, 154.87, 155.2}}};
    return {{"symbols", symbols}};
}

std::vector<Symbol> sheet(int from, int to) {
    std::vector<Symbol> out;
    for (int i = from; i < to; ++i) out.push_back(Symbol{name_of(i)});
    return out;
}

// A loopback port that listens and never accepts: connections are made, nothing answers.
struct BlackHole {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    BlackHole() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(listen(fd, 64), 0);
        EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port = ntohs(address.sin_port);
    }
    ~BlackHole() { close(fd); }
};

enum class FirstCookieHost { standin, unresolvable, closed, black_hole };

struct Case {
    const char* name;
    std::vector<std::string> args;  // the stand-in's --mode and --fail flags
    FirstCookieHost cookie;
    bool rate;                      // the rate is written
    int priced, ranged, yields, funds;  // symbols with a price, a 52-week range, a yield; funds named ETF
    std::size_t requests;           // of the whole run, as measured
    std::optional<Failure> told;    // what a failed quote says
};

struct Written {
    int priced = 0, ranged = 0, yields = 0, funds = 0;
    std::string why = "(no failure)";
};

TEST(NetworkRun, TheRunJudgesTheNetworkAsAWhole) {
    const std::vector<std::string> outage = {"--fail", "quote:503:1:0", "--fail", "summary:503:1:0", "--fail", "chart:503:1:0"};
    const Case cases[] = {
        {"ordinary", {}, FirstCookieHost::standin, true, 130, 130, 130, 10, 46, std::nullopt},
        {"the first API host swallowing everything", {"--mode", "hang1"}, FirstCookieHost::standin, true, 130, 130, 130, 10, 47, std::nullopt},
        {"the batch route of one host hanging", {"--mode", "hang-quote"}, FirstCookieHost::standin, true, 130, 130, 130, 10, 47, std::nullopt},
        {"a 429 on a batch", {"--fail", "quote:429"}, FirstCookieHost::standin, true, 0, 0, 0, 0, 4, Failure::too_many_requests},
        {"every data route 503 on both hosts", outage, FirstCookieHost::standin, false, 0, 0, 0, 0, 26, Failure::route_failed},
        {"the batch 404, the summary 403", {"--mode", "d", "--fail", "summary:403:1:0"}, FirstCookieHost::standin, true, 130, 130, 0, 10, 138, std::nullopt},
        {"the chart's meta with the day's range", {"--mode", "meta-range", "--fail", "quote:404:1:0", "--fail", "summary:404:1:0"},
         FirstCookieHost::standin, true, 130, 0, 0, 10, 138, std::nullopt},
        {"a fund's yield with the batch down", {"--mode", "d"}, FirstCookieHost::standin, true, 130, 130, 130, 10, 134, std::nullopt},
        {"the first cookie host without the cookie", {"--fail", "cookie:404"}, FirstCookieHost::standin, true, 130, 130, 130, 10, 47, std::nullopt},
        {"the first cookie host 503 without the cookie", {"--mode", "cookie503"}, FirstCookieHost::standin, true, 130, 130, 130, 10, 48, std::nullopt},
        {"the first cookie host's name blocked", {}, FirstCookieHost::unresolvable, true, 130, 130, 130, 10, 47, std::nullopt},
        {"the first cookie host refusing", {}, FirstCookieHost::closed, true, 130, 130, 130, 10, 47, std::nullopt},
        {"the first cookie host swallowing", {}, FirstCookieHost::black_hole, true, 130, 130, 130, 10, 47, std::nullopt},
    };
    std::printf("| case | rate | priced | 52-week | yield | ETF | requests | told |\n|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--now", std::to_string(kNow), "--second-host", "up"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        StandIn standin(market(), args);
        YahooEndpoints endpoints = YahooEndpoints::from_base(standin.base() + "," + standin.second_base());
        endpoints.next_cookie_urls = {standin.base() + "/home"};  // as finance.yahoo.com stands behind fc.yahoo.com
        const BlackHole hole;
        std::string closed;
        {
            StandIn gone(json{{"symbols", json::object()}});
            closed = gone.base();
        }
        switch (c.cookie) {
            case FirstCookieHost::standin: break;
            case FirstCookieHost::unresolvable: endpoints.cookie_url = "http://fc.invalid:" + std::to_string(standin.port()) + "/"; break;
            case FirstCookieHost::closed: endpoints.cookie_url = closed + "/"; break;
            case FirstCookieHost::black_hole: endpoints.cookie_url = "http://127.0.0.1:" + std::to_string(hole.port) + "/"; break;
        }
        CurlOptions options;
        options.request_timeout_ms = 1000;  // the program's is 20 s; a hanging host costs this per request
        auto transport = make_curl_transport(options);
        YahooClient client(*transport, endpoints, [] { return kNow; });
        FixedClock clock = FixedClock::japan(DateTime{2028, 12, 13, 10, 0, 0});
        testing::FakeUi ui;
        const bool rate = previous_close_rate(client, clock, ui).has_value();
        Written w;
        // Sell watch, buy watch, then profit and loss (the sector); each refresh announces its sheet.
        const std::vector<std::pair<std::vector<Symbol>, QuoteFields>> sheets = {
            {sheet(0, 50), QuoteFields::market}, {sheet(40, 90), QuoteFields::market}, {sheet(80, 130), QuoteFields::with_sector}};
        std::set<std::string> counted;
        for (const auto& [symbols, fields] : sheets) {
            client.announce(symbols, fields);
            for (const Symbol& s : symbols) {
                try {
                    const QuoteRecord r = client.quote(s, fields);
                    if (!counted.insert(s.text).second) continue;
                    w.priced += r.find(quote_keys::kPrice) != nullptr;
                    w.ranged += r.find(quote_keys::kHigh) && r.find(quote_keys::kLow);
                    w.yields += r.find(quote_keys::kDividendYield) != nullptr;
                    const QuoteValue* type = r.find(quote_keys::kQuoteType);
                    w.funds += type && std::get_if<std::string>(type) && std::get<std::string>(*type) == "ETF";
                } catch (const MarketError& e) {
                    if (w.why == "(no failure)") w.why = e.what();
                }
            }
        }
        EXPECT_EQ(rate, c.rate) << c.name;
        EXPECT_EQ(w.priced, c.priced) << c.name << ": " << w.why;
        EXPECT_EQ(w.ranged, c.ranged) << c.name;
        EXPECT_EQ(w.yields, c.yields) << c.name;
        EXPECT_EQ(w.funds, c.funds) << c.name;
        const std::size_t requests = client.requests_sent();
        EXPECT_LE(requests, c.requests) << c.name;
        EXPECT_LE(standin.log()["max_in_flight"].get<int>(), 4) << c.name;
        if (c.told) {
            EXPECT_EQ(w.why.rfind(market_texts::sentence(*c.told), 0), 0u) << c.name << ": " << w.why;
        } else {
            EXPECT_EQ(w.why, "(no failure)") << c.name;
        }
        std::string told = "-";
        for (const market_texts::Text& t : market_texts::kTexts) {
            if (w.why.rfind(t.sentence, 0) == 0) told = t.name;
        }
        std::printf("| %s | %s | %d | %d | %d | %d | %zu | %s |\n", c.name, rate ? "written" : "blank", w.priced, w.ranged,
                    w.yields, w.funds, requests, told.c_str());
    }
}

}  // namespace
}  // namespace tarnivex
