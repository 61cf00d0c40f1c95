// The update-all sequence: four sheets in order, each activated before its updater, and
// the first failure ending the sequence with the earlier sheets refreshed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/error.hpp"
#include "fake_market.hpp"
#include "instrumented_host.hpp"
#include "updaters/sheet_hoyuukabu16.hpp"
#include "updaters/sheet_kai11.hpp"
#include "updaters/sheet_soneki16.hpp"
#include "updaters/sheet_uri10.hpp"
#include "updaters/zenkousin14.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// FakeMarket quotes AAPL at 195.5; both table sheets get AAPL in B5 with quantity 10 in F5, and
// both watch sheets get AAPL in A5.
struct AllRig {
    AllRig() {
        market.add_quote("AAPL", record({{"regularMarketPrice", 195.5}}));
        for (const char* sheet : {names::kHoldingsSheet, names::kProfitLossSheet}) {
            book.sheet(sheet)->put("B5", "AAPL");
            book.sheet(sheet)->put("F5", 10);
        }
        for (const char* sheet : {names::kBuyWatchSheet, names::kSellWatchSheet}) book.sheet(sheet)->put("A5", "AAPL");
    }
    // Each call builds the four updaters and zenkousin14 anew; only the two table updaters take
    // the gate, and the value passed to run is what lands in A2 of each refreshed sheet.
    void run() {
        sheet_hoyuukabu16 holdings({book.host, market, gate});
        sheet_soneki16 profit_loss({book.host, market, gate});
        sheet_kai11 buy({book.host, market});
        sheet_uri10 sell({book.host, market});
        zenkousin14 all({book.host, sell, buy, profit_loss, holdings});
        all.run(151.23);
    }
    // An empty A2 means the sequence never refreshed that sheet.
    CellValue a2(const char* sheet) { return book.sheet(sheet)->get("A2"); }

    VelmoraBook book;
    FakeMarket market;
    RecordingGate gate;
};

struct UpdateAllTest : ::testing::Test, AllRig {};

}  // namespace

// The macro log fixes the order sell, buy, profit-and-loss, holdings; the quote reaches C5 on the
// watch sheets and G5 on the table sheets, the gate sees only the two table sheets, and holdings
// is left active.
TEST_F(UpdateAllTest, RefreshesSellBuyProfitAndLossThenHoldingsEachOnItsOwnSheet) {
    run();
    EXPECT_EQ(book.workbook->macro_names_run(),
              (std::vector<std::string>{names::kSellEventsStop, names::kSellEventsResume, names::kBuyEventsStop,
                                        names::kBuyEventsResume, names::kProfitLossFilterOff,
                                        names::kProfitLossAutoCalcOff, names::kProfitLossSortBefore,
                                        names::kProfitLossSortAfter, names::kHoldingsFilterOff,
                                        names::kHoldingsAutoCalcOff, names::kHoldingsSortBefore,
                                        names::kHoldingsSortAfter}));
    EXPECT_EQ(book.sheet(names::kSellWatchSheet)->get("C5"), CellValue(195.5));
    EXPECT_EQ(book.sheet(names::kBuyWatchSheet)->get("C5"), CellValue(195.5));
    EXPECT_EQ(book.sheet(names::kProfitLossSheet)->get("G5"), CellValue(195.5));
    EXPECT_EQ(book.sheet(names::kHoldingsSheet)->get("G5"), CellValue(195.5));
    EXPECT_EQ(gate.sheets, (std::vector<std::string>{names::kProfitLossSheet, names::kHoldingsSheet}));
    EXPECT_EQ(book.workbook->active_sheet()->name(), names::kHoldingsSheet);
}

// With A5 cleared the sell watch runs no macro and gets no A2, yet the later sheets still run and
// holdings gets 151.23.
TEST_F(UpdateAllTest, AWatchSheetWithEmptyA5IsSkippedAndTheSequenceGoesOn) {
    book.sheet(names::kSellWatchSheet)->put("A5", CellValue());
    run();
    EXPECT_TRUE(a2(names::kSellWatchSheet).is_empty());
    EXPECT_EQ(book.workbook->macro_names_run().front(), names::kBuyEventsStop);
    EXPECT_EQ(a2(names::kHoldingsSheet), CellValue(151.23));
}

// Each case breaks one step; refreshed lists the sheets whose A2 must already be filled when the
// sequence stops.
TEST_F(UpdateAllTest, TheFirstFailureEndsTheSequenceWithEarlierSheetsRefreshedAndLaterOnesUntouched) {
    struct Case {
        const char* name;
        std::function<void(AllRig&)> break_it;
        std::vector<const char*> refreshed;  // the sheets whose A2 got the price
    };
    const Case cases[] = {
        {"sell watch's first macro fails",
         [](AllRig& t) { t.book.workbook->add_macro(names::kSellEventsStop, [](MemoryWorkbook&, const std::optional<DateTime>&) {
              throw HostError("macro failed");
          }); },
         {}},
        {"profit-and-loss closing sort fails",
         [](AllRig& t) { t.book.workbook->add_macro(names::kProfitLossSortAfter, [](MemoryWorkbook&, const std::optional<DateTime>&) {
              // Profit-and-loss A2 is filled even though its closing sort failed, so A2 is written
              // before that macro.
              throw HostError("macro failed");
          }); },
         {names::kSellWatchSheet, names::kBuyWatchSheet, names::kProfitLossSheet}},
        {"profit-and-loss gate fails",
         [](AllRig& t) { t.gate.fail_with = "未対応のシート名です: 損益管理"; },
         {names::kSellWatchSheet, names::kBuyWatchSheet, names::kProfitLossSheet}},
        {"buy watch holds a ticker that cannot be a symbol",
         [](AllRig& t) { t.book.sheet(names::kBuyWatchSheet)->put("A6", DateTime::date(2026, 1, 5)); },
         {names::kSellWatchSheet, names::kBuyWatchSheet}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllRig t;
        c.break_it(t);
        // Error is caught as the common base, so HostError and the other failures all count.
        EXPECT_THROW(t.run(), Error);
        for (const char* sheet : {names::kSellWatchSheet, names::kBuyWatchSheet, names::kProfitLossSheet,
                                  names::kHoldingsSheet}) {
            const bool refreshed = std::find_if(c.refreshed.begin(), c.refreshed.end(), [&](const char* s) {
                                       return std::string(s) == sheet;
                                   }) != c.refreshed.end();
            EXPECT_EQ(t.a2(sheet).is_empty(), !refreshed) << sheet;
        }
        // In every case holdings is never reached: G5 stays empty and the sheet is never made
        // active.
        EXPECT_TRUE(t.book.sheet(names::kHoldingsSheet)->get("G5").is_empty()) << "holdings untouched";
        EXPECT_NE(t.book.workbook->active_sheet()->name(), names::kHoldingsSheet) << "never activated";
    }
}

// The workbook has the sell watch but not the buy watch; sell runs its two macros, then the lookup
// of the missing sheet throws before any buy macro.
TEST_F(UpdateAllTest, AMissingSheetEndsTheSequenceBeforeItsUpdater) {
    MemoryHost host;
    auto workbook = std::make_shared<MemoryWorkbook>();
    workbook->add_sheet(names::kTradeHistorySheet);
    workbook->add_sheet(names::kSellWatchSheet)->put("A5", "AAPL");
    workbook->add_macros_doing_nothing(velmora_macro_names());
    host.set_active(workbook);
    sheet_hoyuukabu16 holdings({host, market, gate});
    sheet_soneki16 profit_loss({host, market, gate});
    sheet_kai11 buy({host, market});
    sheet_uri10 sell({host, market});
    zenkousin14 all({host, sell, buy, profit_loss, holdings});
    EXPECT_THROW(all.run(151.23), HostError);
    EXPECT_EQ(workbook->macro_names_run(), (std::vector<std::string>{names::kSellEventsStop, names::kSellEventsResume}));
}

// A clean pass records every host call; then, for each n, a new rig fails the nth call.
TEST(UpdateAllFaults, AFailureAtTheNthHostCallStopsEverythingAfterItAndKeepsWhatCameBefore) {
    auto run_with = [](AllRig& rig, SpreadsheetHost& host) {
        sheet_hoyuukabu16 holdings({host, rig.market, rig.gate});
        sheet_soneki16 profit_loss({host, rig.market, rig.gate});
        sheet_kai11 buy({host, rig.market});
        sheet_uri10 sell({host, rig.market});
        zenkousin14 all({host, sell, buy, profit_loss, holdings});
        all.run(151.23);
    };
    std::vector<std::string> calls;
    {
        AllRig clean;
        auto log = std::make_shared<CallLog>();
        InstrumentedHost host(clean.book.host, log);
        run_with(clean, host);
        calls = log->calls;
    }
    // More than thirty calls ensures the sweep crosses all four sheets' steps.
    ASSERT_GT(calls.size(), 30u);
    for (std::size_t n = 1; n <= calls.size(); ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n) + ": " + calls[n - 1]);
        AllRig rig;
        auto log = std::make_shared<CallLog>();
        log->fail_at = static_cast<int>(n);
        InstrumentedHost host(rig.book.host, log);
        EXPECT_THROW(run_with(rig, host), HostError);
        const auto prefix_end = calls.begin() + static_cast<long>(n);
        // The log holds exactly the calls through the failed one, so nothing after it ran.
        EXPECT_EQ(log->calls, std::vector<std::string>(calls.begin(), prefix_end));
        std::vector<std::string> macros;
        // "run_macro(" is ten characters; substr(10, size − 11) keeps the name without the closing
        // bracket.
        for (auto it = calls.begin(); it < prefix_end - 1; ++it) {  // the failed call itself did not run
            if (it->rfind("run_macro(", 0) == 0) macros.push_back(it->substr(10, it->size() - 11));
        }
        EXPECT_EQ(rig.book.workbook->macro_names_run(), macros);
        // The sell watch's block is the first write-back; it stays once it was made.
        const auto first_block = std::find(calls.begin(), calls.end(), "active.write_block(C5)");
        // The sell block survives only if its write came strictly before the failed call.
        const bool sell_written = first_block < prefix_end - 1;
        EXPECT_EQ(rig.book.sheet(names::kSellWatchSheet)->get("C5").is_empty(), !sell_written);
    }
}
