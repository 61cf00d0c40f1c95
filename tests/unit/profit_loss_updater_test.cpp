// The profit-and-loss updater: its own quantity rule, the sector or "ETF" in AI, lists
// aligned with the rows, the macros around the writes and where a failure stops it.
#include <gtest/gtest.h>

#include <functional>

#include "common/error.hpp"
#include "fake_market.hpp"
#include "updaters/sheet_soneki16.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

const std::string kSheet = names::kProfitLossSheet;

// Bundles a workbook with the profit-and-loss sheet active, a market with five quotes that each
// lack a different field, a gate that records what it is given, and a clock fixed in Japan time.
// run() builds a fresh sheet_soneki16 on every call.
struct ProfitLossRig {
    ProfitLossRig() {
        book.activate(kSheet);
        market.add_quote("AAPL", record({{"regularMarketPrice", 195.5}, {"quoteType", "EQUITY"}, {"sector", "Technology"}}));
        // VOO's sector is "Financial", but as an ETF it must show "ETF" in AI.
        market.add_quote("VOO", record({{"regularMarketPrice", 512.0}, {"quoteType", "ETF"}, {"sector", "Financial"}}));
        market.add_quote("NOSECTOR", record({{"regularMarketPrice", 9.5}, {"quoteType", "EQUITY"}}));
        market.add_quote("NOTYPE", record({{"regularMarketPrice", 7.0}, {"sector", "Energy"}}));
        market.add_quote("NOPRICE", record({{"quoteType", "EQUITY"}, {"sector", "Utilities"}}));
    }
    std::shared_ptr<MemorySheet> sheet() { return book.sheet(kSheet); }
    // Writes the ticker in column B (2) and the quantity in F (6). It puts "old" in G (7) and AI
    // (35) so the test can tell a written or cleared cell from a kept one, and a marker in J (10)
    // that must survive every run.
    void stock(int row, CellValue ticker, CellValue quantity) {
        sheet()->put(CellRef{row, 2}, ticker);
        sheet()->put(CellRef{row, 6}, quantity);
        sheet()->put(CellRef{row, 7}, "old");
        sheet()->put(CellRef{row, 35}, "old");
        sheet()->put(CellRef{row, 10}, "J untouched");
    }
    // The price is the rate the updater writes to A2; passing std::nullopt models a rate that
    // never came.
    void run(Price price = 151.23) {
        sheet_soneki16 unit({book.host, market, gate, nullptr, &clock});
        unit.run(price);
    }

    VelmoraBook book;
    FakeMarket market;
    RecordingGate gate;
    FixedClock clock = FixedClock::japan(DateTime{2026, 7, 15, 7, 10, 0});
    // Read only by the verdict test, to choose between a rate and std::nullopt.
    bool rate_came = true;
};

struct ProfitLossTest : ::testing::Test, ProfitLossRig {};

}  // namespace

// Each case takes its own row, counting down from row 5 in table order, so "held stock" is row 5
// and "unknown to the service" is row 14.
TEST_F(ProfitLossTest, EachRowGetsOnePriceAndOneSectorByItsOwnRules) {
    struct Case {
        const char* name;
        CellValue ticker;
        CellValue quantity;
        // CellValue() means an empty cell, so empty text has to be written separately, after
        // stock(), through put_empty_text.
        bool empty_text_quantity;
        bool empty_text_ticker;
        CellValue g, ai;
    };
    const CellValue blank;
    // A blank expectation means the updater cleared the "old" it found. A zero quantity or empty
    // text in either cell clears G and AI, while an empty quantity cell is still priced.
    const Case cases[] = {
        {"held stock", "AAPL", 10, false, false, 195.5, "Technology"},
        {"zero quantity", "AAPL", 0, false, false, blank, blank},
        {"empty quantity cell is still priced", "AAPL", CellValue(), false, false, 195.5, "Technology"},
        {"empty-text quantity", "AAPL", CellValue(), true, false, blank, blank},
        {"empty-text ticker", CellValue(), 10, false, true, blank, blank},
        {"ETF whatever its sector", "VOO", 3, false, false, 512.0, "ETF"},
        {"no sector", "NOSECTOR", 3, false, false, 9.5, blank},
        {"no quoteType", "NOTYPE", 3, false, false, 7.0, blank},
        {"no price", "NOPRICE", 3, false, false, blank, "Utilities"},
        {"unknown to the service", "ZZZZ", 3, false, false, blank, blank},
    };
    int row = 5;
    for (const Case& c : cases) {
        stock(row, c.ticker, c.quantity);
        if (c.empty_text_quantity) sheet()->put_empty_text(CellRef{row, 6});
        if (c.empty_text_ticker) sheet()->put_empty_text(CellRef{row, 2});
        ++row;
    }
    run();
    row = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sheet()->get(row, 7), c.g);
        EXPECT_EQ(sheet()->get(row, 35), c.ai);
        EXPECT_EQ(sheet()->get(row, 10), CellValue("J untouched"));
        ++row;
    }
    // After the loop, row is 15, one past the last case.
    EXPECT_TRUE(sheet()->get(row, 7).is_empty()) << "nothing written below the last data row";
    EXPECT_EQ(sheet()->get("A2"), CellValue(151.23));
    // Filter-off, auto-calc-off, sort-before and sort-after run in that order around the writes.
    EXPECT_EQ(book.workbook->macro_names_run(),
              (std::vector<std::string>{names::kProfitLossFilterOff, names::kProfitLossAutoCalcOff,
                                        names::kProfitLossSortBefore, names::kProfitLossSortAfter}));
    EXPECT_EQ(gate.sheets, std::vector<std::string>{kSheet});
    ASSERT_FALSE(market.log().empty());
    // The first market call is one batch in row order. Of the four AAPL rows, only the held row
    // and the empty-quantity row are requested, and the duplicate is kept. The zero-quantity row,
    // the empty-text quantity row and the empty-text ticker are left out.
    EXPECT_EQ(market.log().front(), "announce+sector AAPL,AAPL,VOO,NOSECTOR,NOTYPE,NOPRICE,ZZZZ");
}

// An empty B5 counts as an empty table even though row 6 holds a stock. Only the filter macro
// runs, A2 keeps 150.0 and the market is never asked, yet the gate still hears the run.
TEST_F(ProfitLossTest, EmptyB5RunsOnlyTheFilterMacroAndStillCallsTheGate) {
    sheet()->put("A2", 150.0);
    stock(6, "AAPL", 10);
    sheet()->put("B6", CellValue());
    run();
    EXPECT_EQ(book.workbook->macro_names_run(), std::vector<std::string>{names::kProfitLossFilterOff});
    EXPECT_EQ(sheet()->get("A2"), CellValue(150.0));
    EXPECT_EQ(gate.sheets, std::vector<std::string>{kSheet});
    EXPECT_TRUE(market.log().empty());
}

// Every case starts from AAPL x10 in row 5. Only the verdict's blocker varies, and each refresh
// still ends with the sort-after macro.
TEST_F(ProfitLossTest, AVerdictThatLacksAHeldRowsPriceKeepsTheStockRowsFromBeingRecorded) {
    struct Case {
        const char* name;
        std::function<void(ProfitLossRig&)> setup;
        bool recordable;
    };
    const Case cases[] = {
        {"no connection", [](ProfitLossRig& t) { t.market.go_offline("Couldn't connect to server"); }, false},
        {"a sector but no price", [](ProfitLossRig& t) { t.stock(5, "NOPRICE", 10); }, false},
        // "Not found" for most tickers, at least three: the service failing.
        {"every ticker unknown to the service",
         [](ProfitLossRig& t) {
             // This overwrites the AAPL row, so no row is priced and three tickers come back not
             // found.
             t.stock(5, "ZZZZ", 10);
             t.stock(6, "YYYY", CellValue());
             t.stock(7, "XXXX", 3);
         },
         false},
        {"two tickers, both unknown, nothing priced: not believed",
         [](ProfitLossRig& t) {
             // With only two tickers, both unknown and nothing priced, the verdict is still not
             // recordable.
             t.stock(5, "ZZZZ", 10);
             t.stock(6, "YYYY", CellValue());
         },
         false},
        {"a row without a quantity lost to the service",
         [](ProfitLossRig& t) {
             // KO has no quantity, so losing its quote to the service does not block recording.
             t.stock(6, "KO", CellValue());
             t.market.fail_quote("KO", "Yahoo Finance: the quote request answered HTTP 503");
         },
         true},
        {"the rate did not come", [](ProfitLossRig& t) { t.rate_came = false; }, false},
        {"one price among unknown tickers", [](ProfitLossRig& t) { t.stock(6, "ZZZZ", 2); }, true},
        {"one quote lost to the service among priced rows",
         [](ProfitLossRig& t) {
             // KO is held and was given a price, but the failure registered after it still blocks
             // recording.
             t.stock(6, "KO", 2);
             t.market.add_quote("KO", record({{"regularMarketPrice", 62.25}}));
             t.market.fail_quote("KO", "Yahoo Finance: the quote request answered HTTP 503");
         },
         false},
        {"no row to price", [](ProfitLossRig& t) { t.stock(5, "AAPL", 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfitLossRig t;
        t.stock(5, "AAPL", 10);
        c.setup(t);
        t.run(t.rate_came ? Price(151.23) : std::nullopt);
        ASSERT_EQ(t.gate.verdicts.size(), 1u) << "the gate hears every refresh";
        EXPECT_EQ(blocker_of(t.gate.verdicts[0]) == Blocker::none, c.recordable);
        EXPECT_EQ(t.book.workbook->macro_names_run().back(), names::kProfitLossSortAfter) << "the refresh itself as ever";
    }
}

// A date in the ticker column throws MarketError after A2 is written and sort-before has run, but
// before any G cell is written. The gate is never called.
TEST_F(ProfitLossTest, ATickerThatCannotBeASymbolStopsBeforeAnyWriteBackAndSkipsTheGate) {
    stock(5, "AAPL", 10);
    stock(6, DateTime::date(2026, 1, 5), 10);
    EXPECT_THROW(run(), MarketError);
    EXPECT_EQ(sheet()->get("A2"), CellValue(151.23));
    EXPECT_EQ(sheet()->get("G5"), CellValue("old"));
    EXPECT_EQ(book.workbook->macro_names_run().back(), names::kProfitLossSortBefore);
    EXPECT_TRUE(gate.sheets.empty());
}

// The gate's failure surfaces as ProgramError only after the prices are written and sort-after has
// run.
TEST_F(ProfitLossTest, AGateFailureTravelsAfterTheRefreshIsComplete) {
    stock(5, "AAPL", 10);
    gate.fail_with = "未対応のシート名です: x";
    EXPECT_THROW(run(), ProgramError);
    EXPECT_EQ(sheet()->get("G5"), CellValue(195.5));
    EXPECT_EQ(book.workbook->macro_names_run().back(), names::kProfitLossSortAfter);
}

TEST_F(ProfitLossTest, AKeptRowKeepsItsSectorWithItsPriceAndAFieldNotLearnedKeepsItsCell) {
    stock(5, "AAPL", 10);
    stock(6, "KO", 10);
    stock(7, "MSFT", 10);
    stock(8, "NOSECTOR", 10);
    market.fail_quote("KO", "Yahoo Finance: the quote request answered HTTP 503");
    // The summary failed for MSFT: its sector was not learned this run.
    QuoteRecord msft = record({{"regularMarketPrice", 410.0}, {"quoteType", "EQUITY"}});
    // Marking the field unlearned differs from omitting it: an unlearned field keeps its cell,
    // while an omitted one is blanked, as row 8 shows.
    msft.mark_unlearned("sector");
    market.add_quote("MSFT", msft);
    run();
    EXPECT_EQ(sheet()->get("G6"), CellValue("old"));
    EXPECT_EQ(sheet()->get("AI6"), CellValue("old")) << "a kept row keeps its sector too";
    EXPECT_EQ(sheet()->get("G7"), CellValue(410.0));
    EXPECT_EQ(sheet()->get("AI7"), CellValue("old")) << "a sector not learned keeps what the cell showed";
    EXPECT_TRUE(sheet()->get("AI8").is_blank()) << "a sector the service answered absent is blank";
    ASSERT_EQ(gate.verdicts.size(), 1u);
    const RefreshVerdict& v = gate.verdicts[0];
    EXPECT_EQ(v.rows[2].kept_fields, std::vector<std::string>{"sector"});
    EXPECT_TRUE(v.rows[3].kept_fields.empty());
    EXPECT_FALSE(v.complete()) << "the box names the kept sector";
}

// Both an empty B5 and a sole zero-quantity row still give the gate one verdict, with clock and
// clock_after equal to the fixed clock.
TEST_F(ProfitLossTest, ASheetWithNoRowToPriceStillHasItsReading) {
    for (const bool empty_table : {false, true}) {
        SCOPED_TRACE(empty_table ? "B5 empty" : "no row with a quantity");
        ProfitLossRig t;
        if (!empty_table) t.stock(5, "AAPL", 0);
        t.run();
        ASSERT_EQ(t.gate.verdicts.size(), 1u);
        EXPECT_EQ(t.gate.verdicts[0].clock, (DateTime{2026, 7, 15, 7, 10, 0}));
        EXPECT_EQ(t.gate.verdicts[0].clock_after, (DateTime{2026, 7, 15, 7, 10, 0}));
    }
}
