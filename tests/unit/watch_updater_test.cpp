// The two watch-list updaters: the block at C5, the previous price moving into D, the
// low before the high, and nothing at all for an empty list.
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "fake_market.hpp"
#include "instrumented_host.hpp"
#include "market/messages.hpp"
#include "updaters/sheet_kai11.hpp"
#include "updaters/sheet_uri10.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// One watch list's parameters: the sheet, the names of the macros that stop and resume its events,
// and `buy`, which picks `sheet_kai11` over `sheet_uri10`.
struct Twin {
    const char* sheet;
    const char* stop;
    const char* resume;
    bool buy;
};

class WatchTest : public ::testing::TestWithParam<Twin> {
protected:
    // A2 starts at 150.0 so a test can tell whether a refresh wrote the passed price (151.23 by
    // default) or left A2 alone. AAPL's record has a price, a high and a low, while SPY's has no
    // low, so the blank E cell can be checked.
    WatchTest() {
        book.activate(GetParam().sheet);
        sheet()->put("A2", 150.0);
        market.add_quote("AAPL", record({{"regularMarketPrice", 195.5}, {"fiftyTwoWeekHigh", 237.2},
                                         {"fiftyTwoWeekLow", 164.1}}));
        market.add_quote("SPY", record({{"regularMarketPrice", 601.0}, {"fiftyTwoWeekHigh", 610.0}}));
    }
    std::shared_ptr<MemorySheet> sheet() { return book.sheet(GetParam().sheet); }
    // Takes the host as an argument so a test can pass an `InstrumentedHost` that records every
    // call and write. Otherwise it uses the book's own host through the overload below.
    void run(SpreadsheetHost& host, Price price) {
        if (GetParam().buy) {
            sheet_kai11 unit({host, market});
            unit.run(price);
        } else {
            sheet_uri10 unit({host, market});
            unit.run(price);
        }
    }
    // Passing `std::nullopt` stands for an absent price, which must leave A2 as it was.
    void run(Price price = 151.23) { run(book.host, price); }
    // `get(r, 3..6)` are columns C to F, since column 1 is A (see `CellRef{r, 1}` for A5 below).
    // That makes this row the price, the old price, the low and the high.
    ValueRow row(int r) { return {sheet()->get(r, 3), sheet()->get(r, 4), sheet()->get(r, 5), sheet()->get(r, 6)}; }

    VelmoraBook book;
    FakeMarket market;
};

}  // namespace

TEST_P(WatchTest, WritesPriceOldPriceLowAndHighAndBlanksWhatIsMissing) {
    sheet()->put("A5", "AAPL");
    // With no low in SPY's record, E6 must come out blank rather than keep or invent a value.
    sheet()->put("A6", "SPY");   // no 52-week low in its record
    sheet()->put("A7", "ZZZZ");  // the service does not know it
    sheet()->put("C7", 12.5);
    run();
    const CellValue blank;
    EXPECT_EQ(row(5), (ValueRow{195.5, blank, 164.1, 237.2})) << "the low in E, the high in F";
    EXPECT_EQ(row(6), (ValueRow{601.0, blank, blank, 610.0}));
    EXPECT_EQ(row(7), (ValueRow{blank, 12.5, blank, blank})) << "D still gets the old C";
    EXPECT_EQ(sheet()->get("A2"), CellValue(151.23));
    // Exactly two macros run, the stop before the writes and the resume after them.
    EXPECT_EQ(book.workbook->macro_names_run(), (std::vector<std::string>{GetParam().stop, GetParam().resume}));
    ASSERT_FALSE(market.log().empty());
    // The first market call announces every ticker in row order, the unknown ZZZZ included.
    EXPECT_EQ(market.log().front(), "announce AAPL,SPY,ZZZZ");
}

TEST_P(WatchTest, TwoRefreshesInARowMoveTheFirstPriceIntoD) {
    sheet()->put("A5", "AAPL");
    run();
    // This second record has only a price, so E5 and F5 come back blank after the next refresh.
    market.add_quote("AAPL", record({{"regularMarketPrice", 197.0}}));
    run(std::nullopt);
    EXPECT_EQ(row(5), (ValueRow{197.0, 195.5, CellValue(), CellValue()}));
    EXPECT_EQ(sheet()->get("A2"), CellValue(151.23)) << "an absent price leaves A2 alone";
}

TEST_P(WatchTest, ARowWhoseQuoteFailedKeepsItsLastPriceInCInAnOutageAndAmongOthers) {
    sheet()->put("A5", "AAPL");
    sheet()->put("A6", "SPY");
    run();
    const ValueRow shown5 = row(5), shown6 = row(6);
    market.go_offline("Yahoo Finance: the request failed (Couldn't connect to server)");
    run();
    run();  // a second outage today would move the blank C into D and lose the price for good
    EXPECT_EQ(row(5), shown5);
    EXPECT_EQ(row(6), shown6);
    // Three refreshes with two macros each give 6.
    EXPECT_EQ(book.workbook->macro_names_run().size(), 6u) << "each refresh ran both macros";

    // Part of the quotes lost: the row that got its quote moves its price into D as in any
    // refresh; the one lost keeps C to F as they were, C not moved into D.
    FakeMarket partly;
    partly.add_quote("AAPL", record({{"regularMarketPrice", 199.0}}));
    partly.fail_quote("SPY", "Yahoo Finance: the quote request answered HTTP 503");
    // The report gets one entry per run, holding the verdict of each row.
    RefreshReport report;
    if (GetParam().buy) {
        sheet_kai11({book.host, partly, &report}).run(151.23);
    } else {
        sheet_uri10({book.host, partly, &report}).run(151.23);
    }
    EXPECT_EQ(row(5), (ValueRow{199.0, 195.5, CellValue(), CellValue()}));
    EXPECT_EQ(row(6), shown6);
    ASSERT_EQ(report.entries().size(), 1u);
    const RefreshVerdict& verdict = report.entries()[0].verdict;
    EXPECT_FALSE(verdict.kept_whole());
    EXPECT_EQ(verdict.tickers(RowResult::kept), std::vector<std::string>{"SPY"});
    EXPECT_EQ(verdict.tickers(RowResult::priced), std::vector<std::string>{"AAPL"});
    EXPECT_FALSE(report.entries()[0].recording.has_value()) << "a watch sheet has no history";
}

// A6 holds a ticker, but the list is read from A5 down, so an empty A5 means an empty list: no
// macro, no write, not even A2, and no market call.
TEST_P(WatchTest, EmptyA5DoesNothingAtAll) {
    sheet()->put("A6", "AAPL");
    auto log = std::make_shared<CallLog>();
    InstrumentedHost host(book.host, log);
    run(host, 151.23);
    EXPECT_TRUE(book.workbook->macro_log().empty());
    EXPECT_FALSE(log->any_write());
    EXPECT_EQ(sheet()->get("A2"), CellValue(150.0));
    EXPECT_TRUE(market.log().empty());
}

// The run of tickers stops at the first empty cell, so A7 is neither quoted nor written. The
// single row still goes out through one block write at C5.
TEST_P(WatchTest, ASingleTickerGivesOneQuoteAndOneRowWrittenAsOneBlock) {
    sheet()->put("A5", "AAPL");
    sheet()->put("A7", "SPY");
    auto log = std::make_shared<CallLog>();
    InstrumentedHost host(book.host, log);
    run(host, 151.23);
    EXPECT_EQ(market.quotes_asked(), std::vector<std::string>{"AAPL"});
    EXPECT_TRUE(sheet()->get("C7").is_empty());
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "active.write_block(C5)"), 1);
}

TEST_P(WatchTest, ReadsThePricesShownBeforeInOneBlockAfterTheTickers) {
    // Odd rows get AAPL and even rows get SPY: A5 AAPL, A6 SPY, A7 AAPL, A8 SPY.
    for (int r = 5; r <= 8; ++r) sheet()->put(CellRef{r, 1}, r % 2 ? "AAPL" : "SPY");
    sheet()->put("C5", 190.0);
    sheet()->put("C7", "n/a");
    sheet()->put("C8", DateTime::date(2026, 3, 6));
    auto log = std::make_shared<CallLog>();
    InstrumentedHost host(book.host, log);
    run(host, 151.23);
    // Everything happens in one fixed order: read A5, stop events, write A2, find the filled run,
    // read A5:A8 and then C5:F8, write C5 as one block, and resume events. The old prices are read
    // after the tickers are announced.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"active_workbook()", "active_sheet()", "active.read_cell(A5)",
                                                    std::string("run_macro(") + GetParam().stop + ")",
                                                    "active.write_cell(A2)", "active.filled_run_down(A5)",
                                                    "active.read_block(A5:A8)", "active.read_block(C5:F8)",
                                                    "active.write_block(C5)",
                                                    std::string("run_macro(") + GetParam().resume + ")"}));
    EXPECT_EQ(market.log().front(), "announce AAPL,SPY,AAPL,SPY") << "the handles before the read of C";
    // D takes the old C as it was, whatever its kind: a number, an empty cell, a text or a date.
    EXPECT_EQ((ValueBlock{{sheet()->get("D5")}, {sheet()->get("D6")}, {sheet()->get("D7")}, {sheet()->get("D8")}}),
              (ValueBlock{{190.0}, {CellValue()}, {"n/a"}, {DateTime::date(2026, 3, 6)}}))
        << "each row's D is its own old C";
}

// A6 holds only spaces, which cannot be a symbol. The refresh throws after the stop macro and the
// A2 write but before the block write, so C5 keeps 190.0 and the resume macro never runs.
TEST_P(WatchTest, ATickerThatCannotBeASymbolLeavesCToFAndSkipsTheResumeMacro) {
    sheet()->put("A5", "AAPL");
    sheet()->put("C5", 190.0);
    sheet()->put("A6", "   ");
    try {
        run();
        ADD_FAILURE() << "a blank text was taken for a ticker";
    } catch (const MarketError& e) {
        // The sheet and the cell, in the sentence; what the cell held, in the detail.
        const std::string sentence = fill(market_texts::kNotATickerAt, {GetParam().sheet, "A6"});
        // `rfind(x, 0) == 0` checks that the message begins with the sentence, followed by the
        // detail line.
        EXPECT_EQ(std::string(e.what()).rfind(sentence + "\n詳細: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find(std::string("「") + GetParam().sheet + "」シートの A6 に"), std::string::npos);
    }
    EXPECT_EQ(row(5), (ValueRow{190.0, CellValue(), CellValue(), CellValue()}));
    EXPECT_EQ(sheet()->get("A2"), CellValue(151.23));
    EXPECT_EQ(book.workbook->macro_names_run(), std::vector<std::string>{GetParam().stop});
}

TEST_P(WatchTest, ANumberTickerGivesABlankRowTheNextRowsPricedAndTheResumeMacroRun) {
    sheet()->put("A5", "AAPL");
    // Unlike the spaces in A6 above, a number is asked for as text and only fails as a quote. Its
    // row is blanked while D6 gets the old 3100.0, and the rows around it are still priced.
    sheet()->put("A6", 7203);  // a code typed as a number: asked for as "7203", unknown to the service
    sheet()->put("C6", 3100.0);
    sheet()->put("A7", "SPY");
    run();
    const CellValue blank;
    EXPECT_EQ(row(5), (ValueRow{195.5, blank, 164.1, 237.2}));
    EXPECT_EQ(row(6), (ValueRow{blank, 3100.0, blank, blank}));
    EXPECT_EQ(row(7), (ValueRow{601.0, blank, blank, 610.0}));
    EXPECT_EQ(book.workbook->macro_names_run(), (std::vector<std::string>{GetParam().stop, GetParam().resume}));
    EXPECT_EQ(market.log().front(), "announce AAPL,7203,SPY");
}

// Each test runs once per watch list, named "Buy" or "Sell" after the `buy` flag.
INSTANTIATE_TEST_SUITE_P(BothWatchLists, WatchTest,
                         ::testing::Values(Twin{names::kBuyWatchSheet, names::kBuyEventsStop, names::kBuyEventsResume, true},
                                           Twin{names::kSellWatchSheet, names::kSellEventsStop, names::kSellEventsResume, false}),
                         [](const auto& info) { return info.param.buy ? "Buy" : "Sell"; });
