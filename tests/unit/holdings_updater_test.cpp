// The holdings updater: which rows are priced, which are cleared, the macros around the
// writes, the active sheet kept to the end, and where a failure stops it.
#include <gtest/gtest.h>

#include <functional>

#include "common/error.hpp"
#include "fake_market.hpp"
#include "instrumented_host.hpp"
#include "market/messages.hpp"
#include "updaters/sheet_hoyuukabu16.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

const std::string kSheet = names::kHoldingsSheet;

struct HoldingsRig {
    HoldingsRig() {
        book.activate(kSheet);
        holdings()->put("A2", 150.0);
        market.add_quote("AAPL", record({{"regularMarketPrice", 195.5}, {"dividendYield", 0.0051}}));
        market.add_quote("KO", record({{"regularMarketPrice", 62.25}}));
        market.add_quote("MSFT", record({{"regularMarketPrice", 410.0}, {"dividendYield", 0.0072}}));
    }
    std::shared_ptr<MemorySheet> holdings() { return book.sheet(kSheet); }
    // B ticker, D and E values, F quantity, X value of the row; C and G to W left empty.
    void holding(int row, CellValue ticker, CellValue quantity) {
        auto s = holdings();
        s->put(CellRef{row, 2}, ticker);
        s->put(CellRef{row, 4}, "d" + std::to_string(row));
        s->put(CellRef{row, 5}, "e" + std::to_string(row));
        s->put(CellRef{row, 6}, quantity);
        s->put(CellRef{row, 7}, "old price");
        s->put(CellRef{row, 21}, "old yield");
        s->put(CellRef{row, 24}, "x" + std::to_string(row));
    }
    // B, D, E, G, U, X of a row as described texts, for one readable comparison.
    std::vector<std::string> outputs(int row) {
        std::vector<std::string> out;
        for (int c : {2, 4, 5, 7, 21, 24}) out.push_back(holdings()->get(row, c).describe());
        return out;
    }
    void run(Price price = 151.23) {
        sheet_hoyuukabu16 unit({book.host, market, gate, nullptr, &clock});
        unit.run(price);
    }

    VelmoraBook book;
    FakeMarket market;
    RecordingGate gate;
    FixedClock clock = FixedClock::japan(DateTime{2026, 7, 15, 7, 10, 0});
    bool rate_came = true;
};

struct HoldingsTest : ::testing::Test, HoldingsRig {};

using Row = std::vector<std::string>;

}  // namespace

TEST_F(HoldingsTest, PricesHeldRowsClearsRowsOfNoQuantityAndBlanksWhatTheServiceLacks) {
    holding(5, "AAPL", 10);
    holding(6, "MSFT", 0);                  // sold: cleared, not priced
    holding(7, "GOOG", CellValue());        // empty quantity: cleared
    holding(8, "NVDA", 3);
    holdings()->put_empty_text(CellRef{8, 6});  // quantity cleared to the empty text
    holding(9, "ZZZZ", 5);                  // the service does not know it
    holding(10, "ko ", 20);                 // no dividendYield in its record
    run();

    EXPECT_EQ(outputs(5), (Row{"\"AAPL\"", "\"d5\"", "\"e5\"", "195.5", "0.0051", "\"x5\""}));
    for (int row : {6, 7, 8}) EXPECT_EQ(outputs(row), Row(6, "empty")) << "row " << row;
    EXPECT_EQ(outputs(9), (Row{"\"ZZZZ\"", "\"d9\"", "\"e9\"", "empty", "empty", "\"x9\""}));
    EXPECT_EQ(outputs(10), (Row{"\"ko \"", "\"d10\"", "\"e10\"", "62.25", "empty", "\"x10\""}));
    EXPECT_EQ(holdings()->get("A2"), CellValue(151.23));
    EXPECT_EQ(book.workbook->macro_names_run(),
              (std::vector<std::string>{names::kHoldingsFilterOff, names::kHoldingsAutoCalcOff,
                                        names::kHoldingsSortBefore, names::kHoldingsSortAfter}));
    EXPECT_EQ(gate.sheets, std::vector<std::string>{kSheet});
    // Every handle announced before the first quote, in row order, none for a cleared row.
    ASSERT_FALSE(market.log().empty());
    EXPECT_EQ(market.log().front(), "announce AAPL,ZZZZ,KO");
    for (const auto& asked : market.quotes_asked()) EXPECT_TRUE(asked == "AAPL" || asked == "ZZZZ" || asked == "KO");
}

TEST_F(HoldingsTest, EmptyB5RunsOnlyTheFilterMacroAndStillCallsTheGate) {
    holding(6, "AAPL", 10);  // below an empty B5: not a data row
    holdings()->put("B6", CellValue());
    run();
    EXPECT_EQ(book.workbook->macro_names_run(), std::vector<std::string>{names::kHoldingsFilterOff});
    EXPECT_EQ(holdings()->get("A2"), CellValue(150.0));
    EXPECT_EQ(holdings()->get("G6"), CellValue("old price"));
    EXPECT_EQ(gate.sheets, std::vector<std::string>{kSheet});
    EXPECT_TRUE(market.log().empty());
}

TEST_F(HoldingsTest, AVerdictThatLacksAHeldRowsPriceKeepsTheDayFromBeingRecorded) {
    // Row 2 then sums blanks: a snapshot of it would be a day of wrong figures.
    struct Case {
        const char* name;
        std::function<void(HoldingsRig&)> setup;
        bool recordable;
    };
    const Case cases[] = {
        {"no connection", [](HoldingsRig& t) { t.market.go_offline("Couldn't connect to server"); }, false},
        // "Not found" for most of the tickers is the service failing, not a portfolio of
        // delisted stocks.
        {"every ticker unknown to the service",
         [](HoldingsRig& t) {
             t.holding(5, "ZZZZ", 10);
             t.holding(6, "YYYY", 2);
             t.holding(7, "XXXX", 2);
         },
         false},
        {"three of four unknown", [](HoldingsRig& t) {
             t.holding(6, "ZZZZ", 2);
             t.holding(7, "YYYY", 2);
             t.holding(8, "XXXX", 2);
         },
         false},
        // "Not found" for every stock of the run, with not one priced: the service's fault
        // as likely as two delistings in half an hour. Kept, and the day is not recorded.
        {"two tickers, both unknown, nothing priced",
         [](HoldingsRig& t) {
             t.holding(5, "ZZZZ", 10);
             t.holding(6, "YYYY", 2);
         },
         false},
        // Unknown on an earlier day too: delisted, and alone on the sheet it does not hold the
        // history back for ever.
        {"two tickers unknown since an earlier day",
         [](HoldingsRig& t) {
             t.holding(5, "ZZZZ", 10);
             t.holding(6, "YYYY", 2);
             t.market.set_unknown_since("ZZZZ", DateTime::date(2026, 7, 13));
             t.market.set_unknown_since("YYYY", DateTime::date(2026, 7, 13));
         },
         true},
        {"a ticker first unknown today, alone on the sheet",
         [](HoldingsRig& t) {
             t.holding(5, "ZZZZ", 10);
             t.market.set_unknown_since("ZZZZ", DateTime::date(2026, 7, 15));
         },
         false},
        // Below the outage rule, with other stocks priced, "not found" stands: blank, and the
        // day recorded without them. Exactly half is no outage.
        {"three of six unknown",
         [](HoldingsRig& t) {
             t.holding(6, "KO", 2);
             t.holding(7, "MSFT", 2);
             t.holding(8, "ZZZZ", 2);
             t.holding(9, "YYYY", 2);
             t.holding(10, "XXXX", 2);
             t.market.add_quote("KO", record({{"regularMarketPrice", 62.25}}));
             t.market.add_quote("MSFT", record({{"regularMarketPrice", 410.0}}));
         },
         true},
        {"two of four unknown", [](HoldingsRig& t) {
             t.holding(6, "ZZZZ", 2);
             t.holding(7, "YYYY", 2);
             t.holding(8, "KO", 2);
         },
         true},
        {"the rate did not come", [](HoldingsRig& t) { t.rate_came = false; }, false},
        {"a yield but no price", [](HoldingsRig& t) { t.market.add_quote("AAPL", record({{"dividendYield", 0.005}})); },
         false},
        {"one price among unknown tickers", [](HoldingsRig& t) { t.holding(6, "ZZZZ", 2); }, true},
        // Row 2 would sum the day's figures without that row: the complete row recorded
        // earlier in the window stays.
        {"one quote lost to the service among priced rows",
         [](HoldingsRig& t) {
             t.holding(6, "KO", 2);
             t.market.fail_quote("KO", "Yahoo Finance: the quote request answered HTTP 503");
         },
         false},
        {"no held row to price",
         [](HoldingsRig& t) {
             t.holding(5, "AAPL", 0);
             t.holding(6, "MSFT", CellValue());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoldingsRig t;
        t.holding(5, "AAPL", 10);
        c.setup(t);
        t.run(t.rate_came ? Price(151.23) : std::nullopt);
        ASSERT_EQ(t.gate.verdicts.size(), 1u) << "the gate hears every refresh";
        EXPECT_EQ(blocker_of(t.gate.verdicts[0]) == Blocker::none, c.recordable);
        EXPECT_EQ(t.book.workbook->macro_names_run().back(), names::kHoldingsSortAfter) << "the refresh itself as ever";
        EXPECT_EQ(t.holdings()->get("A2"), t.rate_came ? CellValue(151.23) : CellValue(150.0));
    }
}

TEST_F(HoldingsTest, AnOutageKeepsThePricesShownAndStillRunsTheMacros) {
    holding(5, "AAPL", 10);
    holding(6, "MSFT", 0);  // would be cleared by a refresh that got its quotes
    market.go_offline(market_texts::described(market_texts::Failure::unreachable,
                                              "the request failed (Couldn't connect to server)"));
    RefreshReport report;
    sheet_hoyuukabu16 unit({book.host, market, gate, &report, &clock});
    unit.run(151.23);
    EXPECT_EQ(outputs(5), (Row{"\"AAPL\"", "\"d5\"", "\"e5\"", "\"old price\"", "\"old yield\"", "\"x5\""}));
    EXPECT_EQ(outputs(6), (Row{"\"MSFT\"", "\"d6\"", "\"e6\"", "\"old price\"", "\"old yield\"", "\"x6\""}));
    EXPECT_EQ(book.workbook->macro_names_run(),
              (std::vector<std::string>{names::kHoldingsFilterOff, names::kHoldingsAutoCalcOff,
                                        names::kHoldingsSortBefore, names::kHoldingsSortAfter}));
    ASSERT_EQ(gate.verdicts.size(), 1u);
    EXPECT_EQ(blocker_of(gate.verdicts[0]), Blocker::outage);
    ASSERT_EQ(report.entries().size(), 1u);
    EXPECT_TRUE(report.entries()[0].verdict.kept_whole());
    EXPECT_EQ(report.entries()[0].verdict.sheet, kSheet);
    EXPECT_EQ(report.entries()[0].verdict.tickers(RowResult::kept), std::vector<std::string>{"AAPL"});
    EXPECT_EQ(report.entries()[0].verdict.trouble(), Trouble::no_connection);
}

TEST_F(HoldingsTest, OnlyRowFiveFilledReadsAndWritesExactlyRowFive) {
    holding(5, "AAPL", 10);
    holding(7, "MSFT", 10);  // beyond the gap at row 6
    auto log = std::make_shared<CallLog>();
    InstrumentedHost host(book.host, log);
    sheet_hoyuukabu16 unit({host, market, gate});
    unit.run(std::nullopt);

    EXPECT_EQ(outputs(5)[3], "195.5");
    EXPECT_EQ(outputs(7)[3], "\"old price\"");
    EXPECT_EQ(market.quotes_asked(), std::vector<std::string>{"AAPL"}) << "one fetch feeds both G and U";
    EXPECT_NE(std::find(log->calls.begin(), log->calls.end(), "active.read_block(B5:X5)"), log->calls.end());
    EXPECT_EQ(holdings()->get("A2"), CellValue(150.0)) << "an absent price leaves A2 alone";
}

TEST_F(HoldingsTest, RowsStayAlignedWithTheirOutputsWhenTheSortMacrosMoveThem) {
    holding(5, "MSFT", 1);
    holding(6, "KO", 5);
    holding(7, "AAPL", 2);
    // The first sort orders by ticker, the closing one by price, highest first.
    book.workbook->add_macro(names::kHoldingsSortBefore, sort_rows_macro(kSheet, 2, 2, 24, false));
    book.workbook->add_macro(names::kHoldingsSortAfter, sort_rows_macro(kSheet, 7, 2, 24, true));
    run();
    // D, E and X name the row each ticker started in: they travel with it.
    EXPECT_EQ(outputs(5), (Row{"\"MSFT\"", "\"d5\"", "\"e5\"", "410.0", "0.0072", "\"x5\""}));
    EXPECT_EQ(outputs(6), (Row{"\"AAPL\"", "\"d7\"", "\"e7\"", "195.5", "0.0051", "\"x7\""}));
    EXPECT_EQ(outputs(7), (Row{"\"KO\"", "\"d6\"", "\"e6\"", "62.25", "empty", "\"x6\""}));
}

TEST_F(HoldingsTest, WorksOnTheSheetActiveAtItsStartWhateverTheMacrosActivate) {
    holding(5, "AAPL", 10);
    book.workbook->add_macro(names::kHoldingsFilterOff, [](MemoryWorkbook& wb, const std::optional<DateTime>&) {
        wb.memory_sheet(names::kBuyWatchSheet)->activate();
    });
    run();
    EXPECT_EQ(outputs(5)[3], "195.5");
    EXPECT_TRUE(book.sheet(names::kBuyWatchSheet)->get("G5").is_empty());
    EXPECT_EQ(gate.sheets, std::vector<std::string>{kSheet});
}

TEST_F(HoldingsTest, HandsTheActiveSheetsOwnNameToTheGate) {
    book.activate(names::kTradeHistorySheet);
    gate.fail_with = "未対応のシート名です: 取引履歴";
    EXPECT_THROW(run(), ProgramError);
    EXPECT_EQ(gate.sheets, std::vector<std::string>{names::kTradeHistorySheet});
}

TEST_F(HoldingsTest, ATickerThatCannotBeASymbolStopsBeforeAnyWriteBack) {
    holding(5, "AAPL", 10);
    holding(6, DateTime::date(2026, 1, 5), 10);  // a date is no ticker symbol
    EXPECT_THROW(run(), MarketError);
    EXPECT_EQ(holdings()->get("A2"), CellValue(151.23)) << "written before the failure, so it stays";
    EXPECT_EQ(outputs(5)[3], "\"old price\"");
    EXPECT_EQ(book.workbook->macro_names_run(),
              (std::vector<std::string>{names::kHoldingsFilterOff, names::kHoldingsAutoCalcOff,
                                        names::kHoldingsSortBefore}));
    EXPECT_TRUE(gate.sheets.empty());
    EXPECT_TRUE(market.quotes_asked().empty());
}

TEST_F(HoldingsTest, AFailureAtTheNthHostCallKeepsEarlierWritesAndSkipsLaterMacros) {
    // A clean run gives the list of host calls; then each one in turn is made to fail.
    std::vector<std::string> calls;
    {
        VelmoraBook clean;
        clean.activate(kSheet);
        auto log = std::make_shared<CallLog>();
        InstrumentedHost host(clean.host, log);
        clean.sheet(kSheet)->put("B5", "AAPL");
        clean.sheet(kSheet)->put("F5", 10);
        sheet_hoyuukabu16 unit({host, market, gate});
        unit.run(151.23);
        calls = log->calls;
    }
    ASSERT_GT(calls.size(), 10u);
    for (std::size_t n = 1; n <= calls.size(); ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n) + ": " + calls[n - 1]);
        VelmoraBook failing;
        failing.activate(kSheet);
        failing.sheet(kSheet)->put("B5", "AAPL");
        failing.sheet(kSheet)->put("F5", 10);
        auto log = std::make_shared<CallLog>();
        log->fail_at = static_cast<int>(n);
        InstrumentedHost host(failing.host, log);
        RecordingGate quiet;
        sheet_hoyuukabu16 unit({host, market, quiet});
        EXPECT_THROW(unit.run(151.23), HostError);

        const std::vector<std::string> before(calls.begin(), calls.begin() + static_cast<long>(n - 1));
        EXPECT_EQ(log->calls, std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(n)))
            << "nothing is asked of the host after the failure";
        auto done = [&](const std::string& call) { return std::find(before.begin(), before.end(), call) != before.end(); };
        std::vector<std::string> macros_expected;
        for (const auto& c : before) {
            if (c.rfind("run_macro(", 0) == 0) macros_expected.push_back(c.substr(10, c.size() - 11));
        }
        EXPECT_EQ(failing.workbook->macro_names_run(), macros_expected);
        auto sheet = failing.sheet(kSheet);
        EXPECT_EQ(sheet->get("A2"), done("active.write_cell(A2)") ? CellValue(151.23) : CellValue());
        EXPECT_EQ(sheet->get("G5"), done("active.write_column(G5)") ? CellValue(195.5) : CellValue());
        EXPECT_EQ(sheet->get("U5"), done("active.write_column(U5)") ? CellValue(0.0051) : CellValue());
        EXPECT_TRUE(quiet.sheets.empty());
    }
}

TEST_F(HoldingsTest, TheReadingIsTakenBeforeTheQuotesAndAgainAfterTheLastAnswer) {
    // The clock moves on while the quotes are asked: 04:59:58 before, 05:00:02 after.
    struct Moving : Clock {
        FixedClock before = FixedClock::japan(DateTime{2026, 7, 15, 4, 59, 58});
        FixedClock after = FixedClock::japan(DateTime{2026, 7, 15, 5, 0, 2});
        bool asked = false;
        Clock& now() { return asked ? static_cast<Clock&>(after) : before; }
        DateTime local_now() override { return now().local_now(); }
        std::int64_t unix_seconds_now() override { return now().unix_seconds_now(); }
    } moving;
    struct AskingMovesTheClock : FakeMarket {
        Moving* clock = nullptr;
        void announce(const std::vector<Symbol>& symbols, QuoteFields fields) override {
            FakeMarket::announce(symbols, fields);
            clock->asked = true;
        }
    } asking;
    asking.clock = &moving;
    asking.add_quote("AAPL", record({{"regularMarketPrice", 195.5}}));
    holding(5, "AAPL", 10);
    sheet_hoyuukabu16 unit({book.host, asking, gate, nullptr, &moving});
    unit.run(151.23);
    ASSERT_EQ(gate.verdicts.size(), 1u);
    EXPECT_EQ(gate.verdicts[0].clock, (DateTime{2026, 7, 15, 4, 59, 58}));
    EXPECT_EQ(gate.verdicts[0].clock_after, (DateTime{2026, 7, 15, 5, 0, 2}));
}

// A row whose quote failed keeps what it showed; one that showed no price kept no price, and its
// verdict says so, so the closing box does not call its price kept.
TEST_F(HoldingsTest, AKeptRowThatShowedNoPriceIsMarkedSo) {
    holding(5, "AAPL", 10);
    holding(6, "KO", 10);
    holding(7, "MSFT", 10);
    holdings()->put(CellRef{7, 7}, "");  // MSFT's price cell showed nothing before
    market.fail_quote("KO", "Yahoo Finance: the quote request answered HTTP 503");
    market.fail_quote("MSFT", "Yahoo Finance: the quote request answered HTTP 503");
    RefreshReport report;
    sheet_hoyuukabu16 unit({book.host, market, gate, &report, &clock});
    unit.run(151.23);
    ASSERT_EQ(report.entries().size(), 1u);
    const std::vector<RowVerdict>& rows = report.entries()[0].verdict.rows;
    ASSERT_EQ(rows.size(), 3u);
    for (const RowVerdict& row : rows) {
        SCOPED_TRACE(row.ticker);
        EXPECT_EQ(row.result, row.ticker == "AAPL" ? RowResult::priced : RowResult::kept);
        EXPECT_EQ(row.shown_blank, row.ticker == "MSFT");
    }
    EXPECT_TRUE(holdings()->get(7, 7).is_blank()) << "and the cell stays as it was";
}
