// The whole program over the in-memory host: the rate, the dispatch, the four updaters,
// the gate and both recorders, composed as the real programs compose them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "fake_market.hpp"
#include "fake_ui.hpp"
#include "common/described.hpp"
#include "instrumented_host.hpp"
#include "launcher/messages.hpp"
#include "launcher/program.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// Composes the program as it runs for real. The workbook has holdings, profit-and-loss and both
// watch sheets filled in, and the market has a USDJPY history and two quotes. InstrumentedHost
// wraps the book's host and appends every call to log, while run() hands a Platform to
// run_tarnivex and collects error text in err.
struct ProgramRig {
    // Wednesday 15 July 2026 at 07:10, inside the window after Tuesday's US close.
    explicit ProgramRig(DateTime now = DateTime{2026, 7, 15, 7, 10, 0}) : clock(FixedClock::japan(now)) {
        // The rate is 158.456 for Tuesday; the tests expect 158.46 in each A2.
        market.set_history("USDJPY=X", {{DateTime::date(2026, 7, 14), 158.456}});
        market.add_quote("AAPL", record({{"regularMarketPrice", 211.2}, {"dividendYield", 0.0047},
                                         {"quoteType", "EQUITY"}, {"sector", "Technology"},
                                         {"fiftyTwoWeekLow", 169.2}, {"fiftyTwoWeekHigh", 260.1}}));
        market.add_quote("VOO", record({{"regularMarketPrice", 575.0}, {"dividendYield", 0.012}, {"quoteType", "ETF"},
                                        {"fiftyTwoWeekLow", 480.0}, {"fiftyTwoWeekHigh", 590.0}}));
        auto holdings = book.sheet(names::kHoldingsSheet);
        const char* row2[] = {"I2", "J2", "K2", "L2", "O2", "P2", "Q2", "R2"};
        // Fills I2 to L2 and O2 to R2 with 1000.0 up to 8000.0.
        for (int i = 0; i < 8; ++i) holdings->put(row2[i], 1000.0 * (i + 1));
        // The row starts at column B: ticker, an empty C, then D, E, and a quantity of 10 in F.
        book.put_row(names::kHoldingsSheet, 5, 2, {"AAPL", CellValue(), "d", "e", 10});
        book.put_row(names::kHoldingsSheet, 6, 2, {"VOO", CellValue(), "d", "e", 4});

        auto pl = book.sheet(names::kProfitLossSheet);
        for (int c = 2; c <= 35; ++c) pl->put(CellRef{4, c}, "h" + std::to_string(c));
        for (int r : {5, 6}) {
            pl->put(CellRef{r, 2}, r == 5 ? "AAPL" : "VOO");
            pl->put(CellRef{r, 6}, r == 5 ? 10 : 4);
            // Columns J, K, U and V get 1.5 times their column number, for example 15 in J and 33
            // in V.
            for (int c : {10, 11, 21, 22}) pl->put(CellRef{r, c}, 1.5 * c);
        }
        for (const char* watch : {names::kBuyWatchSheet, names::kSellWatchSheet}) {
            book.sheet(watch)->put("A5", "VOO");
            book.sheet(watch)->put("A6", "AAPL");
        }
    }
    int run(const std::optional<std::string>& my_name) {
        Platform platform{host, market, ui, clock};
        return run_tarnivex(platform, my_name, err);
    }
    // Returns the index of the first logged call equal to call, or -1, so the order of two calls
    // can be compared.
    int first_call(const std::string& call) const {
        const auto it = std::find(log->calls.begin(), log->calls.end(), call);
        return it == log->calls.end() ? -1 : static_cast<int>(it - log->calls.begin());
    }

    VelmoraBook book;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    InstrumentedHost host{book.host, log};
    FakeMarket market;
    FakeUi ui;
    FixedClock clock;
    std::ostringstream err;
};

}  // namespace

TEST(Program, UpdateAllInsideTheWindowRefreshesEverySheetAndRecordsPerStockRowsThenTheAssetRow) {
    ProgramRig rig;
    EXPECT_EQ(rig.run("all"), 0) << rig.err.str();
    const CellValue rate(158.46);
    for (const char* sheet : {names::kHoldingsSheet, names::kProfitLossSheet, names::kBuyWatchSheet,
                              names::kSellWatchSheet}) {
        EXPECT_EQ(rig.book.sheet(sheet)->get("A2"), rate) << sheet;
    }
    EXPECT_EQ(rig.book.sheet(names::kHoldingsSheet)->get("G5"), CellValue(211.2));
    EXPECT_EQ(rig.book.sheet(names::kProfitLossSheet)->get("AI6"), CellValue("ETF"));
    EXPECT_EQ(rig.book.sheet(names::kSellWatchSheet)->get("E6"), CellValue(169.2));

    const DateTime tuesday = DateTime::date(2026, 7, 14);
    auto stocks = rig.book.sheet(names::kStockHistorySheet);
    EXPECT_EQ(stocks->get("A2"), CellValue(tuesday));
    // L2 holds the ticker followed by year*12+month: for July 2026 that is 2026*12+7 = 24319,
    // giving "AAPL24319".
    EXPECT_EQ(stocks->get("L2"), CellValue("AAPL" + std::to_string(2026 * 12 + 7)));
    EXPECT_EQ(stocks->get("G3"), rate);
    auto assets = rig.book.sheet(names::kAssetHistorySheet);
    EXPECT_EQ(assets->get("C16"), CellValue(tuesday));
    EXPECT_EQ(assets->get("H16"), rate);

    // The per-stock block must be written before the asset row.
    const int stock_rows = rig.first_call("個別株推移.write_block(A2)");
    const int asset_row = rig.first_call("資産推移.write_block(C16)");
    ASSERT_GE(stock_rows, 0);
    ASSERT_GE(asset_row, 0);
    EXPECT_LT(stock_rows, asset_row);
    EXPECT_EQ(rig.ui.boxes().back(), (ShownBox{BoxKind::information, "確認", "終了しました"}));
}

TEST(Program, OutsideTheWindowRefreshesWithoutRecording) {
    // At 23:00 the run falls outside the recording window, so the prices refresh but no history
    // row is written.
    ProgramRig rig(DateTime{2026, 7, 15, 23, 0, 0});  // after the summer open
    EXPECT_EQ(rig.run("ティッカー一覧"), 0) << rig.err.str();
    EXPECT_EQ(rig.book.sheet(names::kHoldingsSheet)->get("G5"), CellValue(211.2));
    EXPECT_EQ(rig.book.sheet(names::kStockHistorySheet)->used_rows(), 0);
    EXPECT_EQ(rig.book.sheet(names::kAssetHistorySheet)->used_rows(), 0);
}

// The user clicks another workbook's window while the holdings are refreshed (a copy of the
// workbook, say): the day's row goes into no workbook but the one the run began with, and
// into that one only while it is still the one in front.
TEST(Program, TheGateRecordsOnlyThroughTheWorkbookTheRunBeganWith) {
    ProgramRig rig;
    VelmoraBook copy;
    copy.workbook->set_full_name("memory:Velmora (copy).xlsm");
    copy.sheet(names::kHoldingsSheet)->put("A2", 150.0);
    for (const char* cell : {"I2", "J2", "K2", "L2", "O2", "P2", "Q2", "R2"}) copy.sheet(names::kHoldingsSheet)->put(cell, 1.0);
    // The sort-after macro switches the host to the copy mid-run, so the gate finds a different
    // workbook in front. The run exits with 1, naming the original workbook, and neither workbook
    // gets a row.
    rig.book.workbook->add_macro(names::kHoldingsSortAfter, [&](MemoryWorkbook&, const std::optional<DateTime>&) {
        rig.book.host.set_active(copy.workbook);
    });
    rig.book.activate(names::kHoldingsSheet);
    EXPECT_EQ(rig.run("保有株管理"), 1);
    EXPECT_NE(rig.err.str().find(fill(messages::kAnotherWorkbookActive, {"memory:Velmora.xlsm"})), std::string::npos)
        << rig.err.str();
    EXPECT_EQ(copy.sheet(names::kAssetHistorySheet)->used_rows(), 0) << "no day's row in the workbook found in front";
    EXPECT_EQ(rig.book.sheet(names::kAssetHistorySheet)->used_rows(), 0);
    EXPECT_EQ(rig.book.sheet(names::kHoldingsSheet)->get("G5"), CellValue(211.2)) << "the refresh itself went through";
}

// A holdings run started from the buy-watch sheet is refused with exit code 1 before any write. No
// finished box appears and the updating indicator is closed.
TEST(Program, AHoldingsRunOnAnotherOfTheWorkbooksSheetsIsRefusedUntouched) {
    ProgramRig rig;
    rig.book.activate(names::kBuyWatchSheet);
    EXPECT_EQ(rig.run("保有株管理"), 1);
    EXPECT_NE(rig.err.str().find(fill(messages::kWrongActiveSheet, {"保有株管理", "買いウォッチ", "保有株管理"})),
              std::string::npos)
        << rig.err.str();

    EXPECT_FALSE(rig.log->any_write());
    EXPECT_TRUE(rig.book.sheet(names::kBuyWatchSheet)->get("A2").is_empty());
    for (const auto& box : rig.ui.boxes()) EXPECT_NE(box.text, "終了しました");
    EXPECT_FALSE(rig.ui.updating_open());
}

// A sheet whose name is a copy's is refreshed and the run succeeds, but the final box adds that
// nothing was recorded for it.
TEST(Program, AHoldingsRunOnACopyOfASheetRefreshesItAndSaysNothingWasRecorded) {
    ProgramRig rig;
    rig.book.workbook->add_sheet("買いウォッチ (2)")->put("A5", "VOO");
    rig.book.activate("買いウォッチ (2)");
    EXPECT_EQ(rig.run("保有株管理"), 0) << rig.err.str();
    ASSERT_FALSE(rig.ui.boxes().empty());
    EXPECT_EQ(rig.ui.boxes().back().text,
              std::string(messages::kFinished) + "\n" + fill(messages::kCopyNotRecorded, {"買いウォッチ (2)"}));
    EXPECT_FALSE(rig.ui.updating_open());
}

TEST(Program, TheDialogsChoiceReachesItsUpdater) {
    ProgramRig rig;
    // Choosing entry 3 in the dialog and pressing run updates only the profit-and-loss sheet. A
    // stock row is recorded, the asset row is not, and the holdings G5 stays empty.
    rig.ui.queue_select(3);
    rig.ui.queue(FakeUi::Input::run_button);
    EXPECT_EQ(rig.run(std::nullopt), 0) << rig.err.str();
    EXPECT_EQ(rig.book.sheet(names::kProfitLossSheet)->get("G5"), CellValue(211.2));
    EXPECT_TRUE(rig.book.sheet(names::kHoldingsSheet)->get("G5").is_empty());
    EXPECT_EQ(rig.book.sheet(names::kStockHistorySheet)->get("B2"), CellValue("AAPL"));
    EXPECT_EQ(rig.book.sheet(names::kAssetHistorySheet)->used_rows(), 0);
}
