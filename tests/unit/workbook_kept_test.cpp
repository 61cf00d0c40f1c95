// What a refresh leaves of the workbook besides its cells: the application's calculation
// mode and events put back after a failure, one workbook from the first attach to the last,
// and the texts it writes back kept texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "clock/clock.hpp"
#include "common/described.hpp"
#include "common/error.hpp"
#include "fake_market.hpp"
#include "fake_ui.hpp"
#include "launcher/messages.hpp"
#include "instrumented_host.hpp"
#include "launcher/program.hpp"
#include "common/described.hpp"
#include "updaters/keep_settings.hpp"
#include "updaters/sheet_hoyuukabu16.hpp"
#include "updaters/sheet_kai11.hpp"
#include "updaters/sheet_soneki16.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// The workbook's own switching off, as its macros do it for the whole application.
MemoryWorkbook::Macro switching(Calculation calculation, bool events) {
    return [=](MemoryWorkbook& w, const std::optional<DateTime>&) { w.settings = HostSettings{calculation, events}; };
}

}  // namespace

TEST(SettingsRestored, ARefreshThatFailsPutsBackTheCalculationModeAndEventsItFound) {
    struct Case {
        const char* name;
        const char* sheet;
        const char* switch_off;  // the macro that switches off
        HostSettings before;     // as the user had them
        std::function<void(UpdaterServices, SnapshotGate&)> run;
    };
    const HostSettings usual{Calculation::automatic, true};
    const HostSettings users_manual{Calculation::manual, true};
    const Case cases[] = {
        {"holdings", names::kHoldingsSheet, names::kHoldingsAutoCalcOff, usual,
         [](UpdaterServices s, SnapshotGate& g) { sheet_hoyuukabu16({s.host, s.market, g}).run(151.0); }},
        {"holdings of a user who keeps calculation manual", names::kHoldingsSheet, names::kHoldingsAutoCalcOff,
         users_manual, [](UpdaterServices s, SnapshotGate& g) { sheet_hoyuukabu16({s.host, s.market, g}).run(151.0); }},
        {"profit and loss", names::kProfitLossSheet, names::kProfitLossAutoCalcOff, usual,
         [](UpdaterServices s, SnapshotGate& g) { sheet_soneki16({s.host, s.market, g}).run(151.0); }},
        {"buy watch", names::kBuyWatchSheet, names::kBuyEventsStop, usual,
         [](UpdaterServices s, SnapshotGate&) { sheet_kai11(s).run(151.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraBook book;
        FakeMarket market;
        RecordingGate gate;
        book.workbook->settings = c.before;
        book.workbook->add_macro(c.switch_off, switching(Calculation::manual, false));
        book.activate(c.sheet);
        const bool watch = std::string(c.sheet) == names::kBuyWatchSheet;
        // A date where a ticker belongs cannot be a symbol: the refresh fails after the macro.
        book.sheet(c.sheet)->put(watch ? "A5" : "B5", DateTime::date(2026, 3, 6));
        book.sheet(c.sheet)->put("F5", 10);
        EXPECT_THROW(c.run(UpdaterServices{book.host, market}, gate), MarketError);
        const auto ran = book.workbook->macro_names_run();
        EXPECT_NE(std::find(ran.begin(), ran.end(), c.switch_off), ran.end()) << "failed after switching off";
        EXPECT_EQ(book.workbook->settings, c.before) << "calculation and events as the refresh found them";
    }
}

// Each setting is put back on its own: one the host refuses does not keep the other off,
// and the failure, still of its own kind, says after its sentence what is still off, its
// detail after the failure's own.
TEST(SettingsRestored, EachSettingIsPutBackOnItsOwnAndOneRefusedIsToldWithTheFailure) {
    struct Case {
        const char* name;
        std::vector<HostSetting> refused;
        HostSettings after;  // what the application is left with
        std::vector<std::string> told;  // the refusals' sentences in the description
    };
    const std::string refusal = with_detail("計算は手動のままです。", "busy");
    const Case cases[] = {
        {"none refused", {}, {Calculation::automatic, true}, {}},
        {"calculation refused", {HostSetting::calculation}, {Calculation::manual, true}, {"計算は手動のままです。"}},
        {"events refused", {HostSetting::events}, {Calculation::automatic, false}, {"計算は手動のままです。"}},
        {"both refused", {HostSetting::calculation, HostSetting::events}, {Calculation::manual, false},
         {"計算は手動のままです。", "計算は手動のままです。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraBook book;
        FakeMarket market;
        RecordingGate gate;
        book.workbook->add_macro(names::kHoldingsAutoCalcOff, switching(Calculation::manual, false));
        book.activate(names::kHoldingsSheet);
        book.sheet(names::kHoldingsSheet)->put("B5", DateTime::date(2026, 3, 6));  // not a symbol
        book.sheet(names::kHoldingsSheet)->put("F5", 10);
        auto log = std::make_shared<CallLog>();
        log->refused_restores = c.refused;
        log->refusal = refusal;
        InstrumentedHost host(book.host, log);
        try {
            sheet_hoyuukabu16({host, market, gate}).run(151.0);
            ADD_FAILURE() << "the refresh went through";
        } catch (const MarketError& e) {
            const std::string text = e.what();
            const std::string sentences = sentence_of(text);
            std::string expected = sentence_of(text.substr(0, text.find('\n')));
            for (const std::string& told : c.told) expected += "\n" + told;
            EXPECT_EQ(sentences, expected) << "the failure's sentence, then each refusal's";
            EXPECT_NE(detail_of(text).find("2026-03-06"), std::string::npos) << "the failure's own detail stays: " << text;
            EXPECT_EQ(detail_of(text).find("busy (calculation)") != std::string::npos,
                      std::find(c.refused.begin(), c.refused.end(), HostSetting::calculation) != c.refused.end())
                << text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not the refresh's own kind of failure: " << e.what();
        }
        EXPECT_EQ(book.workbook->settings, c.after);
    }
}

// The run ended from outside (the session ends) puts back what the refresh running then
// found, while that refresh waits; once it has ended nothing is left to put back.
TEST(SettingsRestored, TheRefreshRunningNowIsPutBackFromOutside) {
    VelmoraBook book;
    FakeMarket market;
    RecordingGate gate;
    book.workbook->settings = HostSettings{Calculation::semiautomatic, true};
    book.workbook->add_macro(names::kHoldingsAutoCalcOff, switching(Calculation::manual, false));
    std::vector<std::string> refused{"not called"};
    HostSettings during{};
    // The sort before the rows are read: the refresh is in its middle when it is asked.
    book.workbook->add_macro(names::kHoldingsSortBefore, [&](MemoryWorkbook& w, const std::optional<DateTime>&) {
        refused = put_back_running_settings();
        during = w.settings;
        w.settings = HostSettings{Calculation::manual, false};  // the refresh goes on switching off
    });
    book.workbook->add_macro(names::kHoldingsSortAfter, switching(Calculation::automatic, true));
    market.add_quote("AAPL", record({{"regularMarketPrice", 195.5}}));
    book.activate(names::kHoldingsSheet);
    book.sheet(names::kHoldingsSheet)->put("B5", "AAPL");
    book.sheet(names::kHoldingsSheet)->put("F5", 10);
    sheet_hoyuukabu16({book.host, market, gate}).run(151.0);
    EXPECT_TRUE(refused.empty());
    EXPECT_EQ(during, (HostSettings{Calculation::semiautomatic, true})) << "as the refresh found them";
    EXPECT_TRUE(put_back_running_settings().empty());
    EXPECT_EQ(book.workbook->settings, (HostSettings{Calculation::automatic, true})) << "nothing put back after the end";
}

TEST(SettingsRestored, ARefreshThatEndsWellLeavesThemToTheWorkbooksMacros) {
    VelmoraBook book;
    FakeMarket market;
    RecordingGate gate;
    market.add_quote("AAPL", record({{"regularMarketPrice", 195.5}}));
    book.workbook->add_macro(names::kHoldingsAutoCalcOff, switching(Calculation::manual, false));
    book.workbook->add_macro(names::kHoldingsSortAfter, switching(Calculation::semiautomatic, true));
    book.activate(names::kHoldingsSheet);
    book.sheet(names::kHoldingsSheet)->put("B5", "AAPL");
    book.sheet(names::kHoldingsSheet)->put("F5", 10);
    sheet_hoyuukabu16({book.host, market, gate}).run(151.0);
    EXPECT_EQ(book.workbook->settings, (HostSettings{Calculation::semiautomatic, true})) << "what the last macro set";
}

TEST(OneWorkbook, AnUpdateAllThatFindsAnotherWorkbookActiveStopsBeforeTouchingIt) {
    // Full names as each host gives them: Excel a path, Calc a URL with its letters encoded.
    struct Case {
        const char* name;
        const char* began;
        const char* clicked;
        const char* file;                // the sentence names the file
        const char* began_readable;      // the detail gives both places, as a person reads them
        const char* clicked_readable;
    };
    const Case cases[] = {
        {"Excel's paths", "C:\\Users\\u\\OneDrive\\Velmora.xlsm", "C:\\Users\\u\\Desktop\\Velmora.xlsm", "Velmora.xlsm",
         "C:\\Users\\u\\OneDrive\\Velmora.xlsm", "C:\\Users\\u\\Desktop\\Velmora.xlsm"},
        {"Calc's URLs", "file:///home/kim/%E3%83%89%E3%82%AD%E3%83%A5%E3%83%A1%E3%83%B3%E3%83%88/Velmora.ods",
         "file:///home/kim/%E3%83%87%E3%82%B9%E3%82%AF%E3%83%88%E3%83%83%E3%83%97/Velmora%20copy.ods", "Velmora.ods",
         "/home/kim/ドキュメント/Velmora.ods", "/home/kim/デスクトップ/Velmora copy.ods"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraBook book;
        book.workbook->set_full_name(c.began);
        // A copy of the workbook, as a user keeps one: the same sheets and macros.
        VelmoraBook copy;
        copy.workbook->set_full_name(c.clicked);
        for (const char* sheet : {names::kHoldingsSheet, names::kProfitLossSheet}) copy.sheet(sheet)->put("B5", "AAPL");
        // The user clicks the copy's window while the sell-watch sheet is refreshed.
        book.workbook->add_macro(names::kSellEventsResume,
                                 [&](MemoryWorkbook&, const std::optional<DateTime>&) { book.host.set_active(copy.workbook); });
        for (VelmoraBook* b : {&book, &copy}) {
            b->sheet(names::kSellWatchSheet)->put("A5", "AAPL");
            b->sheet(names::kBuyWatchSheet)->put("A5", "AAPL");
        }
        FakeMarket market;
        market.add_quote("AAPL", record({{"regularMarketPrice", 195.5}}));
        FakeUi ui;
        FixedClock clock = FixedClock::japan(DateTime{2026, 7, 15, 12, 0, 0});
        Platform platform{book.host, market, ui, clock};
        std::ostringstream err;
        EXPECT_EQ(run_tarnivex(platform, std::string("all"), err), 1);
        EXPECT_EQ(book.sheet(names::kSellWatchSheet)->get("C5"), CellValue(195.5)) << "the sheet refreshed before the click";
        EXPECT_TRUE(copy.workbook->macro_log().empty()) << "nothing of the copy was run";
        EXPECT_TRUE(copy.sheet(names::kBuyWatchSheet)->get("C5").is_empty()) << "nor written";
        EXPECT_TRUE(book.sheet(names::kBuyWatchSheet)->get("C5").is_empty()) << "the run stopped there";
        const std::string told = err.str();
        const std::string sentence = fill(messages::kAnotherWorkbookActive, {c.file});
        const std::size_t at = told.find(sentence);
        ASSERT_NE(at, std::string::npos) << told;
        const std::size_t detail = told.find("詳細: ", at);
        ASSERT_NE(detail, std::string::npos) << told;
        EXPECT_NE(told.find(c.began_readable, detail), std::string::npos) << told;
        EXPECT_NE(told.find(c.clicked_readable, detail), std::string::npos) << told;
        EXPECT_EQ(told.find('%'), std::string::npos) << "no encoded letter is shown: " << told;
    }
}

TEST(KeptTexts, TheHoldingsWriteBackKeepsTheTextsItRead) {
    VelmoraBook book;
    FakeMarket market;
    RecordingGate gate;
    market.add_quote("AAPL", record({{"regularMarketPrice", 195.5}}));
    book.activate(names::kHoldingsSheet);
    auto holdings = book.sheet(names::kHoldingsSheet);
    holdings->put("B5", "AAPL");
    holdings->put("F5", 10);
    const std::pair<const char*, const char*> kept[] = {{"D5", "7203"}, {"E5", "TRUE"}, {"X5", "1/2"}};
    for (const auto& [cell, text] : kept) holdings->put(cell, text);
    sheet_hoyuukabu16({book.host, market, gate}).run(151.0);
    for (const auto& [cell, text] : kept) EXPECT_EQ(holdings->get(cell), CellValue(text)) << cell;
}
