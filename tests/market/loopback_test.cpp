// The Yahoo client end to end over real loopback HTTP: the libcurl transport against the
// stand-in, which checks the session and records every request line it received.
#include <gtest/gtest.h>

#include <memory>

#include "common/error.hpp"
#include "fake_ui.hpp"
#include "launcher/messages.hpp"
#include "launcher/rate.hpp"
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

json stock(double price, double previous, const char* type, json yield, const char* sector) {
    json item = {{"quoteType", type}, {"regularMarketPrice", price}, {"regularMarketPreviousClose", previous},
                 {"fiftyTwoWeekHigh", price * 1.1}, {"fiftyTwoWeekLow", price * 0.8}, {"currency", "USD"},
                 {"closes", {previous - 1, previous - 0.5, previous, price}}};
    // A null yield or a null sector pointer leaves the key out entirely rather than storing a JSON
    // null, so the client sees a missing field; ODD covers the null value itself.
    if (!yield.is_null()) item["dividendYield"] = yield;
    if (sector != nullptr) item["sector"] = sector;
    return item;
}

// USD/JPY bars stamped at London midnight in summer time (23:00 UTC the day before):
// Monday 13, Tuesday 14 (a holiday: no close) and Wednesday 15 July 2026.
json usdjpy(json tuesday_close) {
    // The chart's three timestamps and three closes pair up by index, so tuesday_close becomes the
    // middle bar's close, and a null there gives that bar no close at all.
    return {{"quoteType", "CURRENCY"}, {"regularMarketPrice", 155.2}, {"regularMarketPreviousClose", 154.87},
            {"chart",
             {{"meta", {{"symbol", "USDJPY=X"}, {"exchangeTimezoneName", "Europe/London"}, {"gmtoffset", 3600}}},
              {"timestamp", {1783897200, 1783983600, 1784070000}},
              {"indicators", {{"quote", {{{"close", {154.1, tuesday_close, 155.2}}}}}}}}}};
}

// The default null Tuesday close makes the holiday history. ODD carries a value of the wrong type
// in every field except the low, which is wrapped as {"raw": 60.5}. FLAT has a chart whose quote
// is empty and which has no timestamps.
json market(json tuesday_close = nullptr) {
    json symbols = {{"KO", stock(70.12, 69.85, "EQUITY", 2.91, "Consumer Defensive")},
                    {"VOO", stock(626.54, 623.1, "ETF", 1.12, nullptr)},
                    {"BRK-B", stock(497.2, 495.61, "EQUITY", nullptr, "Financial Services")},
                    {"^N225", stock(50168.11, 49824.94, "INDEX", nullptr, nullptr)},
                    {"USDJPY=X", usdjpy(tuesday_close)},
                    {"ODD", {{"symbol", 5}, {"quoteType", 7}, {"regularMarketPrice", "70.12"}, {"dividendYield", nullptr},
                             {"fiftyTwoWeekHigh", json::object()}, {"fiftyTwoWeekLow", {{"raw", 60.5}, {"fmt", "60.50"}}},
                             {"sector", 42}}},
                    {"FLAT", {{"quoteType", "EQUITY"}, {"regularMarketPrice", 10.0},
                              {"chart", {{"meta", {{"exchangeTimezoneName", "America/New_York"}}},
                                         {"indicators", {{"quote", {json::object()}}}}}}}}};
    return {{"symbols", symbols}};
}

// A client over its own transport, as one run of the program has.
struct ClientRun {
    // Members are built in declaration order, so the transport exists before the client takes a
    // reference to it, and the client is destroyed first; swapping the two declarations would hand
    // the client a dangling transport.
    explicit ClientRun(const StandIn& standin, const char* scheme = "http")
        : transport(make_curl_transport()), client(*transport, YahooEndpoints::from_base(standin.base(scheme))) {}
    std::unique_ptr<HttpTransport> transport;
    YahooClient client;
    // Goes through make_handle, so a name as typed in a cell ("ko", " VOO ") becomes the symbol
    // the requests name; the first test's batch line shows "KO,VOO".
    Symbol handle(const char* text) { return client.make_handle(CellValue(text)); }
};

// A missing key throws runtime_error, which gtest reports as a failed test. A value that is not a
// double makes std::get throw bad_variant_access.
double number(const QuoteRecord& r, const char* key) {
    const QuoteValue* v = r.find(key);
    if (v == nullptr) throw std::runtime_error(std::string("missing ") + key);
    return std::get<double>(*v);
}

std::string text(const QuoteRecord& r, const char* key) {
    const QuoteValue* v = r.find(key);
    if (v == nullptr) throw std::runtime_error(std::string("missing ") + key);
    return std::get<std::string>(*v);
}

// rfind with position 0 can only match at the start, so this counts the request lines that begin
// with the prefix; the bool adds 1 or 0.
int count_prefix(const std::vector<std::string>& requests, const std::string& prefix) {
    int n = 0;
    for (const auto& r : requests) n += r.rfind(prefix, 0) == 0;
    return n;
}

// Announcing first lets the batch carry both symbols. The quotes that follow are served from it,
// with the one summary KO needs for its sector.
TEST(YahooClient, EveryKeyOfAStockAndAnEtfFromEachEndpoint) {
    StandIn standin(market(), {"--now", kNow});
    ClientRun run(standin);
    run.client.announce({run.handle("ko"), run.handle(" VOO ")}, QuoteFields::with_sector);
    const QuoteRecord ko = run.client.quote(run.handle("KO"), QuoteFields::with_sector);
    EXPECT_DOUBLE_EQ(number(ko, quote_keys::kPrice), 70.12);
    EXPECT_DOUBLE_EQ(number(ko, quote_keys::kPreviousClose), 69.85);
    EXPECT_DOUBLE_EQ(number(ko, quote_keys::kHigh), 70.12 * 1.1);
    EXPECT_DOUBLE_EQ(number(ko, quote_keys::kLow), 70.12 * 0.8);
    // The batch gives 2.91 as a percent, and the record holds it as the fraction 0.0291.
    EXPECT_DOUBLE_EQ(number(ko, quote_keys::kDividendYield), 0.0291) << "percent in the batch, a fraction here";
    EXPECT_EQ(text(ko, quote_keys::kQuoteType), "EQUITY");
    EXPECT_EQ(text(ko, quote_keys::kSector), "Consumer Defensive");

    const QuoteRecord voo = run.client.quote(run.handle("VOO"), QuoteFields::with_sector);
    EXPECT_DOUBLE_EQ(number(voo, quote_keys::kPrice), 626.54);
    EXPECT_DOUBLE_EQ(number(voo, quote_keys::kPreviousClose), 623.1);
    EXPECT_DOUBLE_EQ(number(voo, quote_keys::kDividendYield), 0.0112);
    EXPECT_EQ(text(voo, quote_keys::kQuoteType), "ETF");
    EXPECT_FALSE(voo.find(quote_keys::kSector));

    // New York bars at 09:30: the four weekdays before "now" that carry the given closes.
    const auto bars = run.client.daily_history(run.handle("KO"), "7d", "1d");
    // Four bars because stock() gives four closes; the last one, on 14 July, closes at the price
    // 70.12.
    ASSERT_EQ(bars.size(), 4u);
    EXPECT_EQ(bars.front().date, DateTime::date(2026, 7, 9));
    EXPECT_EQ(bars.back().date, DateTime::date(2026, 7, 14));
    EXPECT_EQ(bars.back().close, 70.12);

    const auto requests = standin.requests();
    EXPECT_EQ(count_prefix(requests, "/v7/finance/quote?symbols=KO,VOO&"), 1);
    EXPECT_EQ(count_prefix(requests, "/v10/finance/quoteSummary/KO?"), 1);
    EXPECT_EQ(count_prefix(requests, "/v10/finance/quoteSummary/VOO"), 0) << "no summary for an ETF";
    // Five lines in all: the session's two requests plus one of each data route. VOO, an ETF,
    // costs no summary.
    EXPECT_EQ(requests.size(), 5u) << "cookie, crumb, one batch, one summary, one chart";
}

// Repeated quotes and re-announcements reuse the run's records. KO, listed twice in one announce,
// is still batched once, and widening KO to with_sector costs a single summary.
TEST(YahooClient, OneRecordPerSymbolPerRun) {
    StandIn standin(market());
    ClientRun run(standin);
    run.client.announce({run.handle("KO"), run.handle("VOO"), run.handle("KO")}, QuoteFields::market);
    for (int i = 0; i < 3; ++i) run.client.quote(run.handle("KO"), QuoteFields::market);
    run.client.announce({run.handle("KO"), run.handle("VOO")}, QuoteFields::with_sector);
    run.client.quote(run.handle("KO"), QuoteFields::with_sector);
    run.client.announce({run.handle("KO")}, QuoteFields::with_sector);
    // Both attempts throw, but only the first reaches the service: the second gets the failure
    // kept from the first.
    EXPECT_THROW(run.client.quote(run.handle("NOPE"), QuoteFields::market), MarketError);
    EXPECT_THROW(run.client.quote(run.handle("NOPE"), QuoteFields::market), MarketError);
    const auto requests = standin.requests();
    EXPECT_EQ(count_prefix(requests, "/v7/finance/quote"), 2) << "KO,VOO once; NOPE once, its failure kept";
    EXPECT_EQ(count_prefix(requests, "/v10/finance/quoteSummary/"), 2)
        << "KO's sector, and NOPE's summary: left out of the batch, it is unknown only once the summary says so";
    EXPECT_EQ(count_prefix(requests, "/v10/finance/quoteSummary/NOPE"), 1);
    EXPECT_EQ(count_prefix(requests, "/v8/finance/chart/NOPE"), 0) << "the summary's \"not found\" is final";
    EXPECT_EQ(run.client.requests_sent(), requests.size());
}

// 120 extra symbols, S100 to S219, priced 10 + i. The 50 ms latency keeps the summaries slow
// enough that overlapping requests show in max_in_flight.
TEST(YahooClient, BatchesOfFiftyAndSummariesInFlightTogether) {
    json data = market();
    std::vector<Symbol> symbols;
    for (int i = 0; i < 120; ++i) {
        const std::string name = "S" + std::to_string(100 + i);
        data["symbols"][name] = stock(10 + i, 9 + i, "EQUITY", nullptr, "Industrials");
        symbols.push_back(Symbol{name});
    }
    StandIn standin(data, {"--latency-ms", "50"});
    ClientRun run(standin);
    run.client.announce(symbols, QuoteFields::with_sector);
    for (const Symbol& s : symbols) {
        EXPECT_EQ(text(run.client.quote(s, QuoteFields::with_sector), quote_keys::kSector), "Industrials") << s.text;
    }
    const json log = standin.log();
    const auto requests = log["requests"].get<std::vector<std::string>>();
    // 120 symbols split into batches of at most 50 makes three: 50, 50 and 20.
    EXPECT_EQ(count_prefix(requests, "/v7/finance/quote"), 3) << "50 + 50 + 20; the stand-in refuses more than 50";
    EXPECT_EQ(count_prefix(requests, "/v10/finance/quoteSummary/"), 120);
    // The summaries must overlap, with at least 2 in flight, yet never exceed 4 at once.
    EXPECT_GE(log["max_in_flight"].get<int>(), 2);
    EXPECT_LE(log["max_in_flight"].get<int>(), 4) << "a burst the service refuses";
}

// A missing symbol in the middle of a batch fails alone with the not_found description. KO and VOO
// are still priced from the same announce.
TEST(YahooClient, UnknownSymbolAmongKnownOnes) {
    StandIn standin(market());
    ClientRun run(standin);
    run.client.announce({run.handle("KO"), run.handle("NOPE"), run.handle("VOO")}, QuoteFields::with_sector);
    EXPECT_EQ(failure_of([&] { run.client.quote(run.handle("NOPE"), QuoteFields::with_sector); }),
              market_texts::described(market_texts::Failure::not_found, "NOPE", "Quote not found for symbol: NOPE"));
    EXPECT_DOUBLE_EQ(number(run.client.quote(run.handle("KO"), QuoteFields::with_sector), quote_keys::kPrice), 70.12);
    EXPECT_DOUBLE_EQ(number(run.client.quote(run.handle("VOO"), QuoteFields::market), quote_keys::kPrice), 626.54);
    EXPECT_NE(failure_of([&] { run.client.daily_history(run.handle("NOPE"), "7d", "1d"); })
                  .find("No data found, symbol may be delisted"), std::string::npos);
}

// A batch that does not give a usable record is not yet an answer: the symbol is asked of the
// next source, and it is unknown only when the summary or the chart says "not found".
TEST(YahooClient, UnknownOnlyWhenASecondRouteSaysSo) {
    // priced means a record with KO's price; unknown means UnknownSymbol; failed means some other
    // MarketError.
    enum class Then { priced, unknown, failed };
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        Then then;
    };
    const Case cases[] = {
        {"left out of the batch", {"quote:omit-first"}, Then::priced},
        {"no regularMarketPrice", {"quote:noprice-first"}, Then::priced},
        {"a price of 0", {"quote:zero-first"}, Then::priced},
        {"quoteType NONE", {"quote:none-first"}, Then::priced},
        {"result empty", {"quote:result-empty"}, Then::priced},
        {"result null", {"quote:result-null"}, Then::priced},
        {"left out, the summary does not know it", {"quote:omit-first", "summary:notfound"}, Then::unknown},
        {"left out, the summary failing, the chart does not know it",
         {"quote:omit-first", "summary:503", "chart:notfound"}, Then::unknown},
        {"left out, the summary and the chart failing", {"quote:omit-first", "summary:503", "chart:503"}, Then::failed},
        {"no price, the summary failing, the chart answering 404 of its own",
         {"quote:zero-first", "summary:503", "chart:404"}, Then::failed},
        {"every route answering 404 without the service's \"not found\"",
         {"quote:result-empty", "summary:404", "chart:404"}, Then::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn standin(market());
        for (const std::string& fault : c.faults) standin.control("fail?fault=" + fault);
        ClientRun run(standin);
        switch (c.then) {
            case Then::priced:
                EXPECT_DOUBLE_EQ(number(run.client.quote(run.handle("KO"), QuoteFields::market), quote_keys::kPrice), 70.12);
                // Every priced case reached KO's price through exactly one summary request after
                // the batch let it down.
                EXPECT_EQ(count_prefix(standin.requests(), "/v10/finance/quoteSummary/KO"), 1) << "the second source";
                break;
            case Then::unknown:
                EXPECT_THROW(run.client.quote(run.handle("KO"), QuoteFields::market), UnknownSymbol);
                break;
            case Then::failed:
                // Catch clauses are tried in order, so UnknownSymbol is singled out before the
                // MarketError clause quietly accepts any other failure.
                try {
                    run.client.quote(run.handle("KO"), QuoteFields::market);
                    ADD_FAILURE() << "a record came";
                } catch (const UnknownSymbol& e) {
                    ADD_FAILURE() << "taken as unknown: " << e.what();
                } catch (const MarketError&) {
                }
                break;
        }
    }
}

// Each field of the wrong type comes back as a missing key rather than failing the quote. Only the
// low, given as {"raw": 60.5}, is read.
TEST(YahooClient, ValuesOfTheWrongTypeAreMissingKeys) {
    StandIn standin(market());
    ClientRun run(standin);
    const QuoteRecord odd = run.client.quote(run.handle("ODD"), QuoteFields::with_sector);
    EXPECT_FALSE(odd.find(quote_keys::kPrice)) << "a text where a number belongs";
    EXPECT_FALSE(odd.find(quote_keys::kDividendYield)) << "null";
    EXPECT_FALSE(odd.find(quote_keys::kHigh)) << "{}";
    EXPECT_DOUBLE_EQ(number(odd, quote_keys::kLow), 60.5) << "{\"raw\": ...}";
    EXPECT_FALSE(odd.find(quote_keys::kQuoteType)) << "a number where a text belongs";
    EXPECT_FALSE(odd.find(quote_keys::kSector)) << "a number where a text belongs";
    // A chart with no timestamps yields an empty history, not an error.
    EXPECT_TRUE(run.client.daily_history(run.handle("FLAT"), "7d", "1d").empty()) << "no timestamps, no bars";
}

// Each bar keeps its London calendar date (13, 14 and 15 July) even though its UTC stamp falls on
// the day before.
TEST(YahooClient, LondonMidnightBarsInSummerTimeKeepTheirDate) {
    StandIn standin(market(154.236));
    ClientRun run(standin);
    const auto bars = run.client.daily_history(run.handle("USDJPY=X"), "7d", "1d");
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].date, DateTime::date(2026, 7, 13));
    EXPECT_EQ(bars[1].date, DateTime::date(2026, 7, 14));
    EXPECT_EQ(bars[2].date, DateTime::date(2026, 7, 15));
}

// With Tuesday's close present, the rate is 154.236 rounded to 154.24 with no batch request. With
// it null (the holiday), one batch for USDJPY=X gives the previous close 154.87.
TEST(YahooClient, RateFromTheTargetBarElsePreviousClose) {
    struct Case { const char* name; json tuesday_close; double price; int quotes; };
    const Case cases[] = {
        {"the target day's close", 154.236, 154.24, 0},
        {"a holiday: no close on the target day", nullptr, 154.87, 1},
    };
    for (const Case& c : cases) {
        StandIn standin(market(c.tuesday_close));
        ClientRun run(standin);
        FixedClock clock(DateTime{2026, 7, 15, 10, 0, 0}, kNowUnix);
        testing::FakeUi ui;
        // EXPECT_EQ compares exactly, so the rounded rate must equal the literal 154.24.
        EXPECT_EQ(previous_close_rate(run.client, clock, ui), c.price) << c.name;
        EXPECT_TRUE(ui.boxes().empty()) << c.name;
        // The "=" of USDJPY=X goes out encoded as %3D.
        EXPECT_EQ(count_prefix(standin.requests(), "/v7/finance/quote?symbols=USDJPY%3DX&"), c.quotes) << c.name;
    }
}

// The service that has no USDJPY=X (its chart and its quote both say so): the box says the
// service did not give the rate and to try later, never to check a ticker of the sheets.
TEST(YahooClient, ARateTheServiceDoesNotKnowIsToldAsTheServicesNotTheSheets) {
    // With USDJPY=X gone, both the chart and the quote report it as not found. The rate is blank,
    // and exactly one box explains it.
    json without_rate = market();
    without_rate["symbols"].erase("USDJPY=X");
    StandIn standin(without_rate);
    ClientRun run(standin);
    FixedClock clock(DateTime{2026, 7, 15, 10, 0, 0}, kNowUnix);
    testing::FakeUi ui;
    EXPECT_EQ(previous_close_rate(run.client, clock, ui), std::nullopt);
    ASSERT_EQ(ui.boxes().size(), 1u);
    const std::string text = ui.boxes()[0].text;
    // The box must start with the unavailable line, then the not-found line, then the detail line.
    // It must never mention the word "ticker", while the detail keeps the symbol.
    EXPECT_EQ(text.rfind(std::string(messages::kRateUnavailable) + "\n" + messages::kRateNotFound + "\n詳細: ", 0), 0u) << text;
    EXPECT_EQ(text.find("ティッカー"), std::string::npos) << "no ticker of the user's to check: " << text;
    EXPECT_NE(text.find("USDJPY=X"), std::string::npos) << "the service's answer stays as the detail: " << text;
}

// One 401 on the batch opens a new session (two crumb requests) and repeats the batch once, which
// then gives KO's price.
TEST(YahooClient, Unauthorized401RedoesTheSessionOnce) {
    StandIn standin(market(), {"--fail", "quote:401"});
    ClientRun run(standin);
    EXPECT_DOUBLE_EQ(number(run.client.quote(run.handle("KO"), QuoteFields::market), quote_keys::kPrice), 70.12);
    auto requests = standin.requests();
    EXPECT_EQ(count_prefix(requests, "/v1/test/getcrumb"), 2) << "a new session after the 401";
    EXPECT_EQ(count_prefix(requests, "/v7/finance/quote"), 2);

    // A second stale answer in the same run is not retried again.
    standin.control("fail?fault=summary:401:1:0");
    const QuoteRecord ko = run.client.quote(run.handle("KO"), QuoteFields::with_sector);
    EXPECT_FALSE(ko.find(quote_keys::kSector));
    requests = standin.requests();
    EXPECT_EQ(count_prefix(requests, "/v10/finance/quoteSummary/"), 1);
    EXPECT_NE(failure_of([&] { run.client.daily_history(run.handle("KO"), "7d", "1d"); }).find("Invalid Crumb"),
              std::string::npos);
}

// Whichever step answers 429, even with a body that cannot be decoded, ends the run. Later quotes
// and histories fail with the same text and send nothing.
TEST(YahooClient, TooManyRequestsStopsTheRun) {
    // A 429 whatever its body: one that cannot even be decoded (text/html announced as gzip).
    for (const char* fault : {"quote:429", "crumb:429", "crumb:edge429", "quote:429-garbled", "cookie:429-garbled"}) {
        StandIn standin(market(), {"--fail", fault});
        ClientRun run(standin);
        run.client.announce({run.handle("KO"), run.handle("VOO")}, QuoteFields::market);
        const std::string first = failure_of([&] { run.client.quote(run.handle("KO"), QuoteFields::market); });
        EXPECT_NE(first.find("429"), std::string::npos) << fault << ": " << first;
        // The count is taken after the first failure, so the requests that failure itself cost are
        // not charged to the later steps.
        const std::size_t sent = standin.requests().size();
        EXPECT_EQ(failure_of([&] { run.client.quote(run.handle("BRK-B"), QuoteFields::market); }), first) << fault;
        EXPECT_EQ(failure_of([&] { run.client.daily_history(run.handle("USDJPY=X"), "7d", "1d"); }), first) << fault;
        EXPECT_EQ(standin.requests().size(), sent) << fault << ": nothing more was asked";
    }
}

TEST(YahooClient, BadAnswersFailTheRecordWithADescription) {
    StandIn standin(market());
    for (const char* kind : {"html", "cut", "truncated", "empty", "500", "503", "404"}) {
        // A bad batch is answered by the summary; a bad history fails with a description.
        for (const char* route : {"quote", "chart"}) {
            // reset clears the previous case's fault, so only this route and kind are failing.
            standin.control("reset");
            standin.control(std::string("fail?fault=") + route + ":" + kind);
            ClientRun run(standin);
            const bool quote = std::string(route) == "quote";
            const std::string why = failure_of([&] {
                if (quote) run.client.quote(run.handle("KO"), QuoteFields::market);
                else run.client.daily_history(run.handle("KO"), "7d", "1d");
            });
            if (quote) {
                EXPECT_EQ(why, "(no failure)") << route << ":" << kind;
                EXPECT_EQ(count_prefix(standin.requests(), "/v10/finance/quoteSummary/KO?"), 1) << kind;
            } else {
                EXPECT_NE(why, "(no failure)") << route << ":" << kind;
                EXPECT_NE(why.find("\n詳細: Yahoo Finance: "), std::string::npos) << route << ":" << kind << ": " << why;
            }
            // The run goes on: the same client still answers other requests.
            EXPECT_NO_THROW(run.client.quote(run.handle("VOO"), QuoteFields::market)) << route << ":" << kind;
        }
    }
    // A broken summary only costs the sector.
    standin.control("fail?fault=summary:html");
    // A broken summary only loses the sector; the batch's price stays.
    ClientRun run(standin);
    const QuoteRecord ko = run.client.quote(run.handle("KO"), QuoteFields::with_sector);
    EXPECT_FALSE(ko.find(quote_keys::kSector));
    EXPECT_DOUBLE_EQ(number(ko, quote_keys::kPrice), 70.12);
}

// A crumb containing "/", "+" and "=" is percent-encoded, as are "=" and "^" in symbols ("%3D",
// "%5E"), while "-" and "." are left as they are. The lowercase brk-b goes out as BRK-B.
TEST(YahooClient, SymbolsAndCrumbAreEncodedInTheRequestLine) {
    StandIn standin(market(), {"--crumb", "ab/c.d+e=f"});
    ClientRun run(standin);
    run.client.announce({run.handle("USDJPY=X"), run.handle("brk-b"), run.handle("^N225")}, QuoteFields::with_sector);
    run.client.daily_history(run.handle("USDJPY=X"), "7d", "1d");
    const auto requests = standin.requests();
    EXPECT_EQ(count_prefix(requests, "/v7/finance/quote?symbols=USDJPY%3DX,BRK-B,%5EN225&crumb=ab%2Fc.d%2Be%3Df"), 1);
    EXPECT_EQ(count_prefix(requests, "/v10/finance/quoteSummary/BRK-B?"), 1);
    EXPECT_EQ(count_prefix(requests, "/v10/finance/quoteSummary/%5EN225?"), 1);
    EXPECT_EQ(count_prefix(requests, "/v8/finance/chart/USDJPY%3DX?range=7d&interval=1d&crumb=ab%2Fc.d%2Be%3Df"), 1);
    EXPECT_EQ(text(run.client.quote(run.handle("BRK-B"), QuoteFields::with_sector), quote_keys::kSector),
              "Financial Services") << "the stand-in found the symbol the request named";
}

TEST(YahooClient, SecretsNeverInADescription) {
    auto standin = std::make_unique<StandIn>(market(), std::vector<std::string>{"--crumb", "Sec/ret.Crumb1"});
    ClientRun run(*standin);
    std::vector<std::string> failures;
    standin->control("fail?fault=quote:echo");
    standin->control("fail?fault=summary:echo");
    standin->control("fail?fault=chart:echo");
    failures.push_back(failure_of([&] { run.client.quote(run.handle("KO"), QuoteFields::market); }));
    standin->control("fail?fault=chart:401:1:2");
    failures.push_back(failure_of([&] { run.client.daily_history(run.handle("KO"), "7d", "1d"); }));
    const json session = json::parse(standin->control("session"));
    standin->control("fail?fault=chart:echo");
    failures.push_back(failure_of([&] { run.client.daily_history(run.handle("VOO"), "7d", "1d"); }));
    standin->control("fail?fault=quote:429");
    failures.push_back(failure_of([&] { run.client.quote(run.handle("VOO"), QuoteFields::market); }));
    standin.reset();  // the service goes away mid-run
    // The temporary unique_ptr is destroyed at the end of this full expression, after the client
    // was built from its base. gone_run then asks a port where nothing is served any more.
    ClientRun gone_run(*std::make_unique<StandIn>(market()));
    failures.push_back(failure_of([&] { gone_run.client.quote(gone_run.handle("KO"), QuoteFields::market); }));

    const std::string cookie = session["cookie"], crumb = session["crumb"];
    ASSERT_EQ(crumb, "Sec/ret.Crumb1");
    // A cookie of at least eight characters makes the search below meaningful; an empty one would
    // be found at position 0 in every text.
    ASSERT_GE(cookie.size(), 8u);
    // "(hidden)" in the first failure shows the echoed session values were replaced rather than
    // dropped silently.
    EXPECT_NE(failures[0].find("(hidden)"), std::string::npos) << "the echoing server was caught: " << failures[0];
    for (const std::string& f : failures) {
        EXPECT_NE(f, "(no failure)");
        // Each failure is searched for the crumb both raw and percent-encoded, since the request
        // line carried the encoded form, and for the cookie.
        for (const std::string& secret : {crumb, std::string("Sec%2Fret.Crumb1"), cookie}) {
            EXPECT_EQ(f.find(secret), std::string::npos) << f;
        }
    }
}

}  // namespace
}  // namespace tarnivex
