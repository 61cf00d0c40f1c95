// The client as the live service and real networks treat it, over real loopback HTTP with
// the libcurl transport: browser headers, the history by period when 7d is refused, the other
// host, the breaker inside a wave, bounded answers, a number as a ticker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>

#include "common/error.hpp"
#include "fake_ui.hpp"
#include "launcher/rate.hpp"
#include "market/browser_identity.hpp"
#include "market/curl/curl_transport.hpp"
#include "market/yahoo_client.hpp"
#include "loopback_support.hpp"
#include "standin_process.hpp"

namespace tarnivex {
namespace {

using nlohmann::json;
using testing::StandIn;
using testing::failure_of;
using testing::kNow;
using testing::kNowUnix;

json equity(double price, const char* sector) {
    json item = {{"quoteType", "EQUITY"}, {"regularMarketPrice", price}, {"regularMarketPreviousClose", price - 1},
                 {"closes", {price - 2, price - 1, price}}};
    if (sector != nullptr) item["sector"] = sector;
    return item;
}

// VOO is an ETF with only a price, so it has no sector and no closes. The rate's five closes are
// the source of the five daily bars that the browser test and the rate test expect.
json market() {
    // USD/JPY at London midnight on the weekdays 9, 10, 13, 14 and 15 July 2026.
    return {{"symbols",
             {{"KO", equity(70.12, "Consumer Defensive")},
              {"BRK-B", equity(497.2, "Financial Services")},
              {"VOO", {{"quoteType", "ETF"}, {"regularMarketPrice", 626.54}}},
              {"USDJPY=X", {{"quoteType", "CURRENCY"}, {"regularMarketPrice", 155.2}, {"regularMarketPreviousClose", 154.87},
                            {"closes", {152.0, 153.1, 153.9, 154.236, 155.2}}}}}}};
}

// `transport` is declared before `client` and so is built first, which has to hold because the
// client is built from `*transport`. `bases` may be a comma-joined list of hosts, tried in the
// order given. The client's clock is pinned to kNowUnix.
struct ClientRun {
    ClientRun(const std::string& bases, CurlOptions options = {})
        : transport(make_curl_transport(options)),
          client(*transport, YahooEndpoints::from_base(bases), [] { return kNowUnix; }) {}
    explicit ClientRun(const StandIn& standin, CurlOptions options = {}) : ClientRun(standin.base(), options) {}
    std::unique_ptr<HttpTransport> transport;
    YahooClient client;
    Symbol handle(const char* text) { return client.make_handle(CellValue(text)); }
};

std::vector<json> entries_to(const json& log, const std::string& prefix) {
    std::vector<json> out;
    for (const json& entry : log["timeline"]) {
        if (entry["target"].get<std::string>().rfind(prefix, 0) == 0) out.push_back(entry);
    }
    return out;
}

// Each char is cast to unsigned char first because `std::tolower` needs a value that fits an
// unsigned char.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(Field, EveryRequestSpeaksAsACurrentBrowser) {
    StandIn standin(market(), {"--now", kNow, "--browser-only", "on"});
    ClientRun run(standin);
    run.client.announce({run.handle("KO")}, QuoteFields::with_sector);
    // A record without its sector fails here rather than ending the whole suite.
    std::optional<QuoteRecord> record;
    const std::string why = failure_of([&] { record = run.client.quote(run.handle("KO"), QuoteFields::with_sector); });
    ASSERT_TRUE(record) << why;
    const QuoteValue* sector = record->find("sector");
    ASSERT_NE(sector, nullptr) << "the stand-in refuses anything but a current browser";
    ASSERT_TRUE(std::holds_alternative<std::string>(*sector));
    EXPECT_EQ(std::get<std::string>(*sector), "Consumer Defensive");
    EXPECT_EQ(run.client.daily_history(run.handle("USDJPY=X"), "7d", "1d").size(), 5u);
    const json log = standin.log();
    ASSERT_EQ(log["count"], 5) << "cookie, crumb, quote, summary, chart";
    for (const json& entry : log["timeline"]) {
        const json& headers = entry["headers"];
        // The expected agent is taken from the Chrome major version at the fixed kNowUnix. It
        // therefore depends on the test's clock, not on when the test is run.
        EXPECT_EQ(headers["User-Agent"], chrome_user_agent(chrome_major_at(kNowUnix))) << entry["target"];
        EXPECT_EQ(headers["Accept"], kBrowserAccept);
        EXPECT_EQ(headers["Accept-Language"], "en-US,en;q=0.9");
        // Only the start of the encoding list is pinned, so further encodings may follow "gzip,
        // deflate, br".
        EXPECT_EQ(headers["Accept-Encoding"].get<std::string>().rfind("gzip, deflate, br", 0), 0u) << headers;
        for (const auto& [name, value] : headers.items()) {
            // Name and value are joined and lowered, so the program's name must not show up in any
            // header, in any letter case.
            EXPECT_EQ(lower(name + ": " + value.get<std::string>()).find("tarnivex"), std::string::npos) << name;
        }
    }
}

// The test runs twice: with the 7d range answered, and with the first 7d chart request refused.
TEST(Field, SevenDaysRefusedIsAskedByPeriodForTheSameRate) {
    for (const bool refused : {false, true}) {
        std::vector<std::string> args = {"--now", kNow};
        if (refused) args.insert(args.end(), {"--fail", "chart:range7d:1:0"});
        StandIn standin(market(), args);
        ClientRun run(standin);
        // Wednesday 15 July at 10:00. The expected 154.24 is Tuesday 14 July's close of 154.236 at
        // two decimals, whichever chart request supplied it.
        FixedClock clock(DateTime{2026, 7, 15, 10, 0, 0}, kNowUnix);
        testing::FakeUi ui;
        EXPECT_EQ(previous_close_rate(run.client, clock, ui), 154.24) << "Tuesday's close; refused: " << refused;
        EXPECT_TRUE(ui.boxes().empty());
        const json log = standin.log();
        const auto charts = entries_to(log, "/v8/finance/chart/");
        ASSERT_EQ(charts.size(), refused ? 2u : 1u) << log.dump();
        EXPECT_NE(charts[0]["target"].get<std::string>().find("range=7d&interval=1d"), std::string::npos);
        if (refused) {
            EXPECT_EQ(charts[0]["status"], 400);
            // period1 is seven days of 86400 seconds before kNow, and period2 is kNow itself. So
            // the fallback request covers the same span that range=7d asks for.
            const std::string span = "period1=" + std::to_string(kNowUnix - 7 * 86400) + "&period2=" + kNow + "&interval=1d";
            EXPECT_NE(charts[1]["target"].get<std::string>().find(span), std::string::npos) << charts[1];
            EXPECT_EQ(charts[1]["status"], 200);
        }
        // A chart bar for the day was found, so the client never needed the quote endpoint for the
        // rate.
        EXPECT_TRUE(entries_to(log, "/v7/finance/quote").empty()) << "the bar was there: no quote needed";
    }
}

TEST(Field, TheOtherHostAnswersWhenOneIsDown) {
    StandIn standin(market(), {"--now", kNow, "--second-host", "down"});
    // Listing the refusing host first makes every request fail on it before reaching the host that
    // is up.
    ClientRun run(standin.second_base() + "," + standin.base());  // the refusing host first
    run.client.announce({run.handle("KO")}, QuoteFields::with_sector);
    EXPECT_EQ(std::get<double>(*run.client.quote(run.handle("KO"), QuoteFields::with_sector).find("regularMarketPrice")),
              70.12);
    EXPECT_EQ(run.client.daily_history(run.handle("KO"), "7d", "1d").size(), 3u);
    const json log = standin.log();
    EXPECT_EQ(log["count"], 5) << "each request answered once, by the host that is up";
    for (const json& entry : log["timeline"]) EXPECT_EQ(entry["port"], standin.port());
    // requests_sent counts attempts, not answers. Each of the five requests is refused once and
    // then answered once, giving 10.
    EXPECT_EQ(run.client.requests_sent(), 10u) << "five refused connections, five answers";
}

// A fault's trailing numbers give the first affected request and how many are affected (0 for no
// end). "quote:503:1:2" fails the batch on both hosts, which leaves only the summary to supply the
// quote.
TEST(Field, AFiveHundredIsAskedOfTheOtherHostAFourHundredIsNot) {
    // Where neither host's batch gives the quote, the summary does.
    struct Case { const char* fault; int quotes; int summaries; };
    const Case cases[] = {{"quote:503", 2, 0}, {"quote:500", 2, 0}, {"quote:404", 1, 1}, {"quote:503:1:2", 2, 1}};
    for (const Case& c : cases) {
        StandIn standin(market(), {"--second-host", "up", "--fail", c.fault});
        // Unlike the previous test, the primary host is listed first here. quotes[0] is therefore
        // expected on standin.port().
        ClientRun run(standin.base() + "," + standin.second_base());
        const std::string why = failure_of([&] { run.client.quote(run.handle("KO"), QuoteFields::market); });
        // failure_of returns "(no failure)" when the step returns without throwing. Each case must
        // still yield a quote.
        EXPECT_EQ(why, "(no failure)") << c.fault;
        EXPECT_EQ(entries_to(standin.log(), "/v10/finance/quoteSummary/KO").size(), static_cast<std::size_t>(c.summaries))
            << c.fault;
        const auto quotes = entries_to(standin.log(), "/v7/finance/quote");
        ASSERT_EQ(quotes.size(), static_cast<std::size_t>(c.quotes)) << c.fault;
        EXPECT_EQ(quotes[0]["port"], standin.port());
        if (c.quotes == 2) {
            EXPECT_EQ(quotes[1]["port"], standin.second_port()) << c.fault << ": same path, other host";
            // The retry on the other host repeats the identical target, crumb included, so nothing
            // is fetched again first.
            EXPECT_EQ(quotes[1]["target"], quotes[0]["target"]) << "same path and crumb";
        }
    }
}

TEST(Field, TheBreakerHoldsInsideAWave) {
    json data = market();
    std::vector<Symbol> symbols;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "S" + std::to_string(100 + i);
        data["symbols"][name] = equity(10 + i, "Industrials");
        symbols.push_back(Symbol{name});
    }
    StandIn standin(data);
    ClientRun run(standin);
    run.client.announce(symbols, QuoteFields::market);
    // The 40 summaries go out in one wave. Every answer is held 2.5 s, the first two 1 s more:
    // the 429s from the third on are the first answers the client sees.
    standin.control("reset");
    standin.control("latency?ms=2500");
    standin.control("fail?fault=summary:slow:1:2");
    standin.control("fail?fault=summary:429:3:0");
    run.client.announce(symbols, QuoteFields::with_sector);
    standin.control("latency?ms=0");

    const json log = standin.log();
    const auto summaries = entries_to(log, "/v10/finance/quoteSummary/");
    EXPECT_EQ(summaries.size(), log["count"].get<std::size_t>());
    EXPECT_LE(summaries.size(), 8u) << "only those in flight when the 429 came";
    double first_429 = 1e300;
    for (const json& s : summaries) {
        if (s["status"] == 429) first_429 = std::min(first_429, s["answered_ms"].get<double>());
    }
    ASSERT_LT(first_429, 1e300);
    // Each logged summary must have been received before the earliest 429 was answered. Once a 429
    // is seen, no further request of the wave is started.
    for (const json& s : summaries) {
        EXPECT_LT(s["received_ms"].get<double>(), first_429) << "started after the 429 was answered: " << s;
    }
    int with_sector = 0;
    for (const Symbol& s : symbols) {
        const QuoteRecord record = run.client.quote(s, QuoteFields::with_sector);
        EXPECT_TRUE(record.find("regularMarketPrice")) << s.text << ": the batch's price stays";
        with_sector += record.find("sector") != nullptr;
    }
    // Only the two slowed summaries, answered 200, bring a sector. Every other record keeps the
    // batch's price without one.
    EXPECT_EQ(with_sector, 2);
    // After the breaker has tripped, a later quote fails with the 429 description without sending
    // anything; the log count below checks that nothing more was sent.
    const std::string after = failure_of([&] { run.client.quote(run.handle("KO"), QuoteFields::market); });
    EXPECT_NE(after.find("HTTP 429 Too Many Requests"), std::string::npos) << after;
    EXPECT_EQ(standin.log()["count"], log["count"]) << "nothing more was asked";
}

TEST(Field, HugeBombAndDripEachFailShortlyAndTheRunGoesOn) {
    StandIn standin(market(), {"--now", kNow});
    CurlOptions options;
    // The 3 s request timeout is what makes the drip fail as timed out, well inside the 15 s bound
    // checked for each step.
    options.request_timeout_ms = 3000;
    ClientRun run(standin, options);
    struct Step { const char* name; std::vector<const char*> faults; std::function<void()> step; const char* failure; };
    const Step steps[] = {
        // Each source of the quote too large: the batch's description is the one shown.
        {"a 64 MiB batch, summary and chart", {"quote:huge", "summary:huge", "chart:huge"},
         [&] { run.client.quote(run.handle("KO"), QuoteFields::market); }, "larger than 4 MiB"},
        {"a gzip bomb as the summary", {"summary:bomb"}, [&] {
             // The step throws if a sector arrives, so "(no failure)" means the bomb cost only the
             // sector while the quote itself still returned.
             if (run.client.quote(run.handle("BRK-B"), QuoteFields::with_sector).find("sector")) throw MarketError("sector");
         }, "(no failure)"},
        {"a drip as the history", {"chart:drip"}, [&] { run.client.daily_history(run.handle("KO"), "7d", "1d"); }, "timed out"},
    };
    for (const Step& s : steps) {
        for (const char* fault : s.faults) standin.control(std::string("fail?fault=") + fault);
        const auto start = std::chrono::steady_clock::now();
        const std::string why = failure_of(s.step);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << s.name;
        EXPECT_NE(why.find(s.failure), std::string::npos) << s.name << ": " << why;
    }
    // KO's summary was asked only once across all the steps, during the first step, whose batch
    // answer was over 4 MiB.
    EXPECT_EQ(entries_to(standin.log(), "/v10/finance/quoteSummary/KO").size(), 1u) << "the batch ended over 4 MiB";
    // The bomb cost only the sector; the rest of the run is answered.
    EXPECT_TRUE(run.client.quote(run.handle("BRK-B"), QuoteFields::with_sector).find("regularMarketPrice"));
    EXPECT_TRUE(run.client.quote(run.handle("VOO"), QuoteFields::market).find("regularMarketPrice"));
    EXPECT_EQ(run.client.daily_history(run.handle("USDJPY=X"), "7d", "1d").size(), 5u);
}

TEST(Field, ANumberTickerIsAskedForAndFoundUnknown) {
    StandIn standin(market());
    ClientRun run(standin);
    // The number 7203.0 becomes the ticker "7203" without a fraction, as the batch path checked at
    // the end shows. It is asked for in the same batch as KO.
    const Symbol number = run.client.make_handle(CellValue(7203.0));
    run.client.announce({number, run.handle("KO")}, QuoteFields::market);
    EXPECT_EQ(failure_of([&] { run.client.quote(number, QuoteFields::market); }),
              market_texts::described(market_texts::Failure::not_found, "7203", "Quote not found for symbol: 7203"));
    EXPECT_TRUE(run.client.quote(run.handle("KO"), QuoteFields::market).find("regularMarketPrice"));
    EXPECT_EQ(entries_to(standin.log(), "/v7/finance/quote?symbols=7203,KO&").size(), 1u);
}

}  // namespace
}  // namespace tarnivex
