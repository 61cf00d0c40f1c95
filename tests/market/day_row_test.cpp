// The day's row never gets worse. A complete refresh of every sheet at 07:10 records the day;
// then a second refresh inside the same window, through the real client over loopback HTTP,
// that the service or the network degrades one way or another: the history keeps the complete
// rows, every row whose quote failed keeps on every sheet what it showed, and the closing box
// says the day was not recorded and why. A ticker the service confirms it does not know is
// recorded without a value, and the box names it. The run is judged as one: its Japan-time
// readings before the first request and after the last answer, its distinct tickers over every
// sheet, a field not learned kept in its cell, and recorders that say what they wrote.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "clock/clock.hpp"
#include "fake_ui.hpp"
#include "launcher/messages.hpp"
#include "launcher/program.hpp"
#include "loopback_support.hpp"
#include "market/curl/curl_transport.hpp"
#include "market/yahoo_client.hpp"
#include "standin_process.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

namespace tarnivex {
namespace {

using nlohmann::json;
using testing::FakeUi;
using testing::StandIn;
using testing::VelmoraBook;

constexpr int kStocks = 6;
// Three on each watch list: "not found" for most of a sheet's tickers, at least three, is an
// outage of the service; one or two such tickers are taken at the service's word.
constexpr int kWatched = 3;
constexpr double kQuantity = 100.0;
constexpr double kFirstPrice = 10.0;
constexpr double kSecondPrice = 11.0;

std::string ticker(int i) { return "T" + std::to_string(100 + i); }

// Every stock at `price`, less the ones `unknown` to the service; the rate unless `no_rate`.
json market(double price, const std::set<std::string>& unknown = {}, bool no_rate = false,
            const std::string& sector = "Industrials") {
    json symbols = json::object();
    for (int i = 0; i < kStocks; ++i) {
        if (unknown.count(ticker(i))) continue;
        symbols[ticker(i)] = {{"quoteType", "EQUITY"}, {"regularMarketPrice", price}, {"dividendYield", 2.0},
                              {"fiftyTwoWeekLow", price - 5}, {"fiftyTwoWeekHigh", price + 5}, {"sector", sector}};
    }
    if (!no_rate) {
        symbols["USDJPY=X"] = {{"quoteType", "CURRENCY"}, {"regularMarketPrice", 155.2}, {"closes", {153.9, 154.236, 155.2}}};
    }
    return {{"symbols", symbols}};
}

// Every sheet holding the six stocks; the holdings sheet's closing sort sums the rows' values
// into I2 as the workbook's formulas do, and the profit-and-loss table reaches column V.
void fill(VelmoraBook& book) {
    auto holdings = book.sheet(names::kHoldingsSheet);
    auto profit = book.sheet(names::kProfitLossSheet);
    holdings->put("A2", 150.0);
    profit->put("A2", 150.0);
    for (const char* cell : {"J2", "K2", "L2", "O2", "P2", "Q2", "R2"}) holdings->put(cell, 1.0);
    for (int c = 2; c <= 22; ++c) profit->put(CellRef{4, c}, "h" + std::to_string(c));
    for (int i = 0; i < kStocks; ++i) {
        holdings->put(CellRef{5 + i, 2}, ticker(i));
        holdings->put(CellRef{5 + i, 6}, kQuantity);
        profit->put(CellRef{5 + i, 2}, ticker(i));
        profit->put(CellRef{5 + i, 6}, kQuantity);
        for (int c : {10, 11, 21, 22}) profit->put(CellRef{5 + i, c}, 1.0);
    }
    for (const char* name : {names::kBuyWatchSheet, names::kSellWatchSheet}) {
        for (int i = 0; i < kWatched; ++i) book.sheet(name)->put(CellRef{5 + i, 1}, ticker(i));
    }
    book.workbook->add_macro(names::kHoldingsSortAfter, [](MemoryWorkbook& w, const std::optional<DateTime>&) {
        auto sheet = w.memory_sheet(names::kHoldingsSheet);
        double sum = 0;
        for (int row = 5; !sheet->get(row, 2).is_empty(); ++row) {
            const CellValue price = sheet->get(row, 7);
            if (price.is_number()) sum += price.number() * sheet->get(row, 6).number();
        }
        sheet->put("I2", sum);
    });
}

// A clock whose time moves on once the first quote has been asked: the time a refresh spends
// on its quotes. `before` and `after` are Japan time; a machine on UTC shows them nine hours
// earlier as its local time.
class PassingClock : public Clock {
public:
    PassingClock(DateTime before, DateTime after, bool utc_machine = false)
        : before_(before), after_(after), utc_(utc_machine) {}
    DateTime local_now() override {
        return utc_ ? from_unix_seconds(unix_seconds_now(), 0) : japan();
    }
    std::int64_t unix_seconds_now() override { return FixedClock::japan(japan()).unix_seconds_now(); }
    void pass() { passed_ = true; }

private:
    DateTime japan() const { return passed_ ? after_ : before_; }
    DateTime before_, after_;
    bool utc_;
    bool passed_ = false;
};

class QuotesTakeTime : public MarketData {
public:
    QuotesTakeTime(MarketData& inner, PassingClock& clock) : inner_(inner), clock_(clock) {}
    Symbol make_handle(const CellValue& ticker) override { return inner_.make_handle(ticker); }
    void announce(const std::vector<Symbol>& symbols, QuoteFields fields) override {
        inner_.announce(symbols, fields);
        clock_.pass();
    }
    QuoteRecord quote(const Symbol& symbol, QuoteFields fields) override {
        clock_.pass();
        return inner_.quote(symbol, fields);
    }
    std::vector<DailyBar> daily_history(const Symbol& symbol, std::string_view period,
                                        std::string_view interval) override {
        return inner_.daily_history(symbol, period, interval);
    }

private:
    MarketData& inner_;
    PassingClock& clock_;
};

int run(VelmoraBook& book, const StandIn& standin, DateTime before, DateTime after, const std::string& my_name,
        FakeUi& ui, bool utc_machine = false) {
    auto transport = make_curl_transport({});
    YahooClient client(*transport, YahooEndpoints::from_base(standin.base()), [] { return testing::kNowUnix; });
    PassingClock clock(before, after, utc_machine);
    QuotesTakeTime market(client, clock);
    Platform platform{book.host, market, ui, clock};
    std::ostringstream err;
    const int status = run_tarnivex(platform, my_name, err);
    EXPECT_EQ(err.str(), "");
    return status;
}

// What the sheets show of each stock: the holdings' G and U, the profit-and-loss G, each watch
// sheet's C to F.
struct Shown {
    std::vector<CellValue> holdings_price, holdings_yield, profit_price, profit_sector;
    std::vector<ValueRow> buy, sell;
};

Shown shown(VelmoraBook& book) {
    Shown s;
    for (int i = 0; i < kStocks; ++i) {
        s.holdings_price.push_back(book.sheet(names::kHoldingsSheet)->get(5 + i, 7));
        s.holdings_yield.push_back(book.sheet(names::kHoldingsSheet)->get(5 + i, 21));
        s.profit_price.push_back(book.sheet(names::kProfitLossSheet)->get(5 + i, 7));
        s.profit_sector.push_back(book.sheet(names::kProfitLossSheet)->get(5 + i, 35));
    }
    for (int i = 0; i < kWatched; ++i) {
        ValueRow buy, sell;
        for (int c = 3; c <= 6; ++c) {
            buy.push_back(book.sheet(names::kBuyWatchSheet)->get(5 + i, c));
            sell.push_back(book.sheet(names::kSellWatchSheet)->get(5 + i, c));
        }
        s.buy.push_back(buy);
        s.sell.push_back(sell);
    }
    return s;
}

ValueRow asset_row(VelmoraBook& book) {
    ValueRow row;
    for (int c = 3; c <= 15; ++c) row.push_back(book.sheet(names::kAssetHistorySheet)->get(16, c));
    return row;
}

int stock_rows(VelmoraBook& book) { return book.sheet(names::kStockHistorySheet)->last_filled_row_up(1, 100000); }

const DateTime kFirst{2026, 7, 15, 7, 10, 0};   // Wednesday: Tuesday 7/14 is recorded
const DateTime kSecond{2026, 7, 15, 7, 40, 0};  // the same window

struct Case {
    const char* name;
    json second_market;
    std::vector<std::string> faults;  // the stand-in's, for the second refresh
    std::vector<std::string> says;    // lines of the closing box
    bool recorded = false;            // the second refresh records the day (its row complete)
    std::vector<std::string> args = {"--now", testing::kNow};
    DateTime before = kSecond, after = kSecond;
    std::string my_name = "all";
    bool outage = false;  // a sheet got not one quote: the エラー box first
    bool network = false; // the failure was the network's, not the service's answer
    std::function<void(VelmoraBook&)> setup = nullptr;        // the workbook, before the first refresh
    std::function<void(VelmoraBook&)> before_second = nullptr;  // and between the two
    std::function<void(VelmoraBook&)> check = nullptr;        // what else must hold after the second
    bool utc_machine = false;  // the second refresh runs on a machine whose clock is on UTC
    std::vector<std::string> never_says = {};  // lines the box must not show
    bool unknowns_blank = true;  // the run believes the service's "not found"
};

// Rows 5 to 12 of the holdings and the profit-and-loss sheets alike: the tickers held, one
// a row, the rows below cleared.
void hold(VelmoraBook& book, const std::vector<std::string>& tickers) {
    for (const char* name : {names::kHoldingsSheet, names::kProfitLossSheet}) {
        auto sheet = book.sheet(name);
        for (int row = 5; row <= 12; ++row) {
            const std::size_t i = static_cast<std::size_t>(row - 5);
            if (i < tickers.size()) {
                sheet->put(CellRef{row, 2}, tickers[i]);
                sheet->put(CellRef{row, 6}, kQuantity);
                if (name == std::string(names::kProfitLossSheet)) {
                    for (int c : {10, 11, 21, 22}) sheet->put(CellRef{row, c}, 1.0);
                }
            } else {
                for (int c = 2; c <= 35; ++c) sheet->put(CellRef{row, c}, CellValue());
            }
        }
    }
}

constexpr int kRows = 8;  // the rows the checks look at, 5 to 12

// Both histories of an update-all with the same outcome share one line.
std::string not_recorded(const std::string& histories, const std::string& because) {
    return histories + "シートには、" + because + "ため、7/14 の行を記録していません。22:30 までにもう一度実行すると記録されます。";
}
const std::string kBoth = std::string("「") + names::kStockHistorySheet + "」「" + names::kAssetHistorySheet + "」";

TEST(DayRow, NeverGetsWorseWhateverTheSecondRefreshOfTheWindowMeets) {
    const std::string missing = messages::kBecauseQuotesMissing;
    const std::vector<std::string> quotes_missing = {not_recorded(kBoth, missing)};
    // The summary and the chart's meta, the later sources, failing too; the rate's own chart,
    // the first chart request of the run, still answers.
    const std::vector<std::string> later_sources_fail = {"summary:503:1:0", "chart:503:2:0"};
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"left out of the batch", market(kSecondPrice), with({"quote:omit-first:1:0"}, later_sources_fail),
         quotes_missing},
        {"a record without a price", market(kSecondPrice), with({"quote:noprice-first:1:0"}, later_sources_fail),
         quotes_missing},
        {"a price of 0", market(kSecondPrice), with({"quote:zero-first:1:0"}, later_sources_fail), quotes_missing},
        {"quoteType NONE", market(kSecondPrice), with({"quote:none-first:1:0"}, later_sources_fail), quotes_missing},
        {"every stock answered 404",
         market(kSecondPrice),
         {"quote:result-empty:1:0", "summary:notfound:1:0", "chart:notfound:2:0"},
         quotes_missing,
         false, {"--now", testing::kNow}, kSecond, kSecond, "all", true},
        {"result empty", market(kSecondPrice), with({"quote:result-empty:1:0"}, later_sources_fail), quotes_missing,
         false, {"--now", testing::kNow}, kSecond, kSecond, "all", true},
        {"result null", market(kSecondPrice), with({"quote:result-null:1:0"}, later_sources_fail), quotes_missing,
         false, {"--now", testing::kNow}, kSecond, kSecond, "all", true},
        // The first batch is the sell-watch sheet's: that sheet gets not one quote (cut off twice:
        // a failed batch is asked once more as a batch).
        {"one request cut off mid-answer", market(kSecondPrice), with({"quote:truncated:1:2"}, later_sources_fail),
         quotes_missing, false, {"--now", testing::kNow}, kSecond, kSecond, "all", true, true},
        {"the rate failed",
         market(kSecondPrice, {}, true),
         {},
         {not_recorded(kBoth, messages::kBecauseRateFailed)}},
        // Prices, yields and sectors come from one fetch: the summaries failing leave the price
        // and the yield of the batch's record, and the day is recorded complete.
        {"the summaries failed", market(kSecondPrice), {"summary:503:1:0"}, {}, true},
        {"prices asked at 04:59:58, the gate reached at 05:00:02",
         market(kSecondPrice),
         {},
         {std::string("「") + names::kAssetHistorySheet + "」シートには、" + messages::kBecauseMarketOpen +
          "ため、7/15 の行を記録していません。5:00 を過ぎてから実行すると記録されます。"},
         false,
         {"--now", std::to_string(testing::kNowUnix + 86400)},
         DateTime{2026, 7, 16, 4, 59, 58},
         DateTime{2026, 7, 16, 5, 0, 2},
         names::kHoldingsSheet},
        {"a ticker the service confirms it does not know",
         market(kSecondPrice, {"T103"}),
         {},
         {kBoth + "シートに 7/14 の行を記録しました。",
          "Yahoo Finance に見つからず、株価の欄を空欄にした銘柄: T103。シートのティッカーを確かめてください。"},
         true},
        // Both held stocks priced at 07:10 and "not found" at 07:40, with not one stock priced
        // in the run: more likely the service than two delistings in half an hour.
        {.name = "both held stocks not found",
         .second_market = market(kSecondPrice, {"T100", "T101"}),
         .says = {not_recorded(std::string("「") + names::kAssetHistorySheet + "」", missing), "前の株価のまま残した銘柄: T100、T101。"},
         .my_name = names::kHoldingsSheet,
         .outage = true,
         .setup = [](VelmoraBook& b) { hold(b, {"T100", "T101"}); },
         .never_says = {"見つからず、株価の欄を空欄にした銘柄"},
         .unknowns_blank = false},
        // Counted as one ticker, not three rows: among priced stocks it is believed, blank in
        // every lot, and the day recorded without it.
        {.name = "one stock in three lots unknown",
         .second_market = market(kSecondPrice, {"T103"}),
         .says = {kBoth + "シートに 7/14 の行を記録しました。",
                  "Yahoo Finance に見つからず、株価の欄を空欄にした銘柄: T103。"},
         .recorded = true,
         .setup =
             [](VelmoraBook& b) {
                 hold(b, {"T100", "T101", "T103", "T103", "T103"});
                 // No watch list: the lots are all the run asks, three rows of one ticker among five.
                 for (const char* name : {names::kBuyWatchSheet, names::kSellWatchSheet}) {
                     for (int i = 0; i < kWatched; ++i) b.sheet(name)->put(CellRef{5 + i, 1}, CellValue());
                 }
             },
         .never_says = {"前の株価のまま残した銘柄"}},
        // The run's distinct tickers, not one sheet's: three unknown that fill the buy-watch
        // sheet, among six the run asks, are the same plain unknowns on every sheet.
        {.name = "three unknown tickers on one watch sheet and among many on the holdings sheet",
         .second_market = market(kSecondPrice, {"T103", "T104", "T105"}),
         .says = {kBoth + "シートに 7/14 の行を記録しました。",
                  "Yahoo Finance に見つからず、株価の欄を空欄にした銘柄: T103、T104、T105。"},
         .recorded = true,
         .setup =
             [](VelmoraBook& b) {
                 for (int i = 0; i < kWatched; ++i) b.sheet(names::kBuyWatchSheet)->put(CellRef{5 + i, 1}, ticker(3 + i));
             },
         .never_says = {"前の株価のまま残した銘柄"}},
        // The sectors already on the sheet stay; the box says they were kept; the price is
        // this run's, so the day is recorded.
        {.name = "the summaries failing with sectors on the sheet",
         .second_market = market(kSecondPrice, {}, false, "Energy"),
         .faults = {"summary:503:1:0"},
         .says = {"一部の値が届かず、その欄を前の値のまま残した銘柄: T100（セクター）", kBoth + "シートに 7/14 の行を記録しました。"},
         .recorded = true,
         .check =
             [](VelmoraBook& b) {
                 for (int i = 0; i < kStocks; ++i) {
                     EXPECT_EQ(b.sheet(names::kProfitLossSheet)->get(5 + i, 35), CellValue("Industrials")) << ticker(i);
                 }
             }},
        // One reading before the first request, one after the last answer: both must lie in
        // the window, for the whole run.
        {.name = "an update-all begun two seconds before the close",
         .second_market = market(kSecondPrice),
         .says = {kBoth + "シートには、" + messages::kBecauseMarketOpen +
                  "ため、7/15 の行を記録していません。5:00 を過ぎてから実行すると記録されます。"},
         .args = {"--now", std::to_string(testing::kNowUnix + 86400)},
         .before = DateTime{2026, 7, 16, 4, 59, 58},
         .after = DateTime{2026, 7, 16, 5, 0, 2}},
        {.name = "an update-all whose answers come after the open",
         .second_market = market(kSecondPrice),
         .says = {kBoth + "シートの 7/14 の行は、記録できる時間（22:30 まで）を過ぎていたため、記録していません。"},
         .before = DateTime{2026, 7, 15, 22, 29, 58},
         .after = DateTime{2026, 7, 15, 22, 30, 3}},
        // 22:40 UTC on Tuesday is 07:40 on Wednesday in Japan: Tuesday's row, with Tuesday's
        // rate, whatever the machine's zone.
        {.name = "a machine on UTC", .second_market = market(kSecondPrice), .recorded = true, .utc_machine = true},
        {.name = "a machine on UTC, the rate failed",
         .second_market = market(kSecondPrice, {}, true),
         .says = {not_recorded(kBoth, messages::kBecauseRateFailed), messages::kTimesAreJapanTime},
         .utc_machine = true},
        // The per-stock recorder leaves the row out; the box names it.
        {.name = "a held row with a text V",
         .second_market = market(kSecondPrice),
         .says = {kBoth + "シートに 7/14 の行を記録しました。",
                  std::string("「") + names::kStockHistorySheet + "」" + "シートには、次の保有銘柄の行を記録していません: T102（V7 が数値でないため）。"},
         .recorded = true,
         .before_second = [](VelmoraBook& b) { b.sheet(names::kProfitLossSheet)->put("V7", "n/a"); },
         .check = [](VelmoraBook& b) { EXPECT_EQ(stock_rows(b), 1 + kStocks + kStocks - 1); }},
        // A2 is not written when the table is empty: an earlier A2 is no row of today's rate,
        // and running again cannot mend it.
        {.name = "an empty holdings table with the rate arriving",
         .second_market = market(kSecondPrice),
         .says = {std::string("「") + names::kAssetHistorySheet + "」" + "シートには、" + messages::kBecauseRateNotWritten + "ため、7/14 の行を記録していません。"},
         .my_name = names::kHoldingsSheet,
         .before_second =
             [](VelmoraBook& b) {
                 b.sheet(names::kHoldingsSheet)->put("B5", CellValue());
                 b.sheet(names::kHoldingsSheet)->put("A2", 149.0);
             },
         .never_says = {"までにもう一度実行すると記録されます"}},
        // The 07:10 write stopped after M and N: the refresh in the window completes O and C6.
        {.name = "a new row whose O write failed",
         .second_market = market(kSecondPrice),
         .recorded = true,
         .before_second =
             [](VelmoraBook& b) {
                 b.sheet(names::kAssetHistorySheet)->put("O16", CellValue());
                 b.sheet(names::kAssetHistorySheet)->put("C6", DateTime::date(2026, 7, 13));
             },
         .check =
             [](VelmoraBook& b) {
                 EXPECT_EQ(b.sheet(names::kAssetHistorySheet)->get("O16"), CellValue(2026.0 * 12 + 7));
                 EXPECT_EQ(b.sheet(names::kAssetHistorySheet)->get("C6"), CellValue(DateTime::date(2026, 7, 14)));
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraBook book;
        fill(book);
        if (c.setup) c.setup(book);
        book.activate(names::kHoldingsSheet);
        auto holdings = book.sheet(names::kHoldingsSheet);
        {
            StandIn first(market(kFirstPrice), {"--now", testing::kNow});
            FakeUi ui;
            ASSERT_EQ(run(book, first, kFirst, kFirst, "all", ui), 0);
            double held = 0;
            for (int row = 5; row < 5 + kRows; ++row) {
                if (!holdings->get(row, 2).is_empty()) held += kFirstPrice * kQuantity;
            }
            ASSERT_EQ(book.sheet(names::kAssetHistorySheet)->get("D16"), CellValue(held));
            ASSERT_EQ(ui.boxes().back().text, messages::kFinished) << "a complete refresh says only that";
        }
        const ValueRow day_before = asset_row(book);
        const int stock_rows_before = stock_rows(book);
        ASSERT_GT(stock_rows_before, 1);
        if (c.before_second) c.before_second(book);
        const Shown before = shown(book);

        StandIn second(c.second_market, c.args);
        for (const std::string& fault : c.faults) second.control("fail?fault=" + fault);
        FakeUi ui;
        ASSERT_EQ(run(book, second, c.before, c.after, c.my_name, ui, c.utc_machine), 0);
        const Shown after = shown(book);
        auto blank_for_good = [&](const CellValue& ticker) {
            return ticker.is_text() && c.unknowns_blank && !c.second_market["symbols"].contains(ticker.text());
        };

        // No cell blanked but a confirmed unknown's; a row not refreshed shows its earlier
        // values, the watch rows C to F as they were (C not moved into D).
        int kept = 0;
        for (int i = 0; i < kRows; ++i) {
            const CellValue ticker = holdings->get(5 + i, 2);
            if (ticker.is_blank()) continue;
            SCOPED_TRACE(ticker.describe());
            const CellValue now = after.holdings_price[i];
            if (blank_for_good(ticker)) {
                EXPECT_TRUE(now.is_blank()) << now.describe();
                continue;
            }
            EXPECT_TRUE(now == CellValue(kSecondPrice) || now == before.holdings_price[i]) << now.describe();
            if (now == before.holdings_price[i]) {
                ++kept;
                EXPECT_EQ(after.holdings_yield[i], before.holdings_yield[i]) << "U kept with G";
            } else {
                EXPECT_EQ(after.holdings_yield[i], CellValue(0.02)) << "the yield from the price's own record";
            }
            if (c.my_name == "all") {
                const CellValue p = after.profit_price[i];
                EXPECT_TRUE(p == CellValue(kSecondPrice) || p == before.profit_price[i]) << p.describe();
                EXPECT_FALSE(after.profit_sector[i].is_blank()) << "a sector is blanked only for a confirmed unknown";
            }
        }
        if (c.my_name == "all") {
            for (const char* name : {names::kBuyWatchSheet, names::kSellWatchSheet}) {
                for (int i = 0; i < kWatched; ++i) {
                    const ValueRow& now = (name == std::string(names::kBuyWatchSheet) ? after.buy : after.sell)[i];
                    const ValueRow& then = (name == std::string(names::kBuyWatchSheet) ? before.buy : before.sell)[i];
                    const CellValue ticker = book.sheet(name)->get(5 + i, 1);
                    SCOPED_TRACE(std::string(name) + " " + ticker.describe());
                    if (blank_for_good(ticker)) {
                        EXPECT_TRUE(now[0].is_blank() && now[2].is_blank() && now[3].is_blank()) << now[0].describe();
                        EXPECT_EQ(now[1], then[0]) << "D still receives the old C";
                        continue;
                    }
                    const ValueRow refreshed{kSecondPrice, then[0], kSecondPrice - 5, kSecondPrice + 5};
                    EXPECT_TRUE(now == then || now == refreshed) << now[0].describe() << " " << now[1].describe();
                }
            }
        }
        const std::string closing = ui.boxes().back().text;
        EXPECT_EQ(ui.boxes().back().title, messages::kConfirmTitle);
        EXPECT_EQ(closing.substr(0, closing.find('\n')), messages::kFinished) << closing;
        for (const std::string& line : c.says) EXPECT_NE(closing.find(line), std::string::npos) << line << "\n" << closing;
        for (const std::string& line : c.never_says) EXPECT_EQ(closing.find(line), std::string::npos) << line << "\n" << closing;
        if (c.check) c.check(book);

        if (c.recorded) {
            EXPECT_EQ(kept, 0) << "a recorded day is a complete one";
            double sum = 0;
            for (const CellValue& price : after.holdings_price) sum += price.is_number() ? price.number() * kQuantity : 0;
            EXPECT_EQ(book.sheet(names::kAssetHistorySheet)->get("D16"), CellValue(sum));
            EXPECT_EQ(book.sheet(names::kAssetHistorySheet)->get("H16"), CellValue(day_before[5])) << "the day's own rate";
            EXPECT_TRUE(book.sheet(names::kAssetHistorySheet)->get("C17").is_empty()) << "one row for the day";
            continue;
        }
        EXPECT_EQ(asset_row(book), day_before) << "the complete row recorded at 07:10 stays whole";
        EXPECT_TRUE(book.sheet(names::kAssetHistorySheet)->get("C17").is_empty()) << "and no other day's row";
        EXPECT_EQ(stock_rows(book), stock_rows_before) << "no per-stock rows of an incomplete refresh";
        const bool quotes_failed = !c.faults.empty();
        if (quotes_failed) EXPECT_GT(kept, 0) << "some row kept its earlier values";
        if (quotes_failed) {
            EXPECT_NE(closing.find("前の株価のまま残した銘柄: "), std::string::npos) << closing;
            // The advice follows the reason: the connection only when the network failed.
            std::string all;
            for (const auto& box : ui.boxes()) all += box.text + "\n";
            EXPECT_EQ(all.find("インターネット") != std::string::npos, c.network) << all;
        }
        const bool error_box = ui.boxes().size() >= 2 && ui.boxes()[ui.boxes().size() - 2].kind == BoxKind::error;
        EXPECT_EQ(error_box, c.outage) << closing;
    }
}

}  // namespace
}  // namespace tarnivex
