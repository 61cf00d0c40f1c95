// The note of what a run switched off in the workbook's application: written before the
// first macro, gone once the settings are back, kept with what an ending from outside could
// not put back, and repaired and told by the next start.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "clock/clock.hpp"
#include "common/described.hpp"
#include "common/error.hpp"
#include "fake_market.hpp"
#include "fake_ui.hpp"
#include "launcher/messages.hpp"
#include "launcher/program.hpp"
#include "updaters/keep_settings.hpp"
#include "updaters/sheet_hoyuukabu16.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

constexpr std::int64_t kStarted = 1784066400;  // the run's start
const HostSettings kUsual{Calculation::automatic, true};
const HostSettings kOff{Calculation::manual, false};

// A workbook that forwards to the memory one, with a hook at each putting back of a setting
// (an ending from outside arriving then) and settings it refuses to put back, as a busy
// Excel does; the refusal's sentence says what is still off.
class HookedWorkbook : public Workbook {
public:
    explicit HookedWorkbook(std::shared_ptr<MemoryWorkbook> inner) : inner_(std::move(inner)) {}
    std::shared_ptr<Sheet> sheet(const std::string& name) override { return inner_->sheet(name); }
    std::shared_ptr<Sheet> first_sheet() override { return inner_->first_sheet(); }
    std::shared_ptr<Sheet> active_sheet() override { return inner_->active_sheet(); }
    void run_macro(const std::string& name, const std::optional<DateTime>& argument) override {
        inner_->run_macro(name, argument);
    }
    std::string full_name() override { return inner_->full_name(); }
    HostSettings read_settings() override { return inner_->read_settings(); }
    void restore_setting(HostSetting which, const HostSettings& settings) override {
        if (on_restore) on_restore(which);
        for (const HostSetting r : refused) {
            if (r == which) throw HostError(with_detail(which == HostSetting::calculation ? "計算が手動のままです。" : "イベントが止まったままです。", "busy"));
        }
        inner_->restore_setting(which, settings);
    }
    std::function<void(HostSetting)> on_restore;
    std::vector<HostSetting> refused;

private:
    std::shared_ptr<MemoryWorkbook> inner_;
};

class HookedHost : public SpreadsheetHost {
public:
    explicit HookedHost(std::shared_ptr<HookedWorkbook> workbook) : workbook_(std::move(workbook)) {}
    std::shared_ptr<Workbook> active_workbook() override { return workbook_; }

private:
    std::shared_ptr<HookedWorkbook> workbook_;
};

MemoryWorkbook::Macro switching(HostSettings to) {
    return [=](MemoryWorkbook& w, const std::optional<DateTime>&) { w.settings = to; };
}

class SettingsNoteTest : public ::testing::Test {
protected:
    void SetUp() override { keep_settings_note_in(&store, kStarted); }
    void TearDown() override { keep_settings_note_in(nullptr, 0); }

    std::vector<SettingsNote> noted() const { return store.text() ? notes_from_text(*store.text()) : std::vector<SettingsNote>{}; }
    // A holdings refresh that fails after its first macro switched calculation and events off
    // (a date where a ticker belongs), or ends well.
    void prepare(bool fails) {
        book.workbook->add_macro(names::kHoldingsAutoCalcOff, [this](MemoryWorkbook& w, const std::optional<DateTime>&) {
            at_switching_off = noted();
            w.settings = kOff;
        });
        book.workbook->add_macro(names::kHoldingsSortAfter, switching(kUsual));
        book.activate(names::kHoldingsSheet);
        if (fails) {
            book.sheet(names::kHoldingsSheet)->put("B5", DateTime::date(2026, 3, 6));
        } else {
            market.add_quote("AAPL", record({{"regularMarketPrice", 195.5}}));
            book.sheet(names::kHoldingsSheet)->put("B5", "AAPL");
        }
        book.sheet(names::kHoldingsSheet)->put("F5", 10);
    }
    void refresh() { sheet_hoyuukabu16({host, market, gate}).run(151.0); }

    MemorySettingsNoteStore store;
    VelmoraBook book;
    std::shared_ptr<HookedWorkbook> hooked = std::make_shared<HookedWorkbook>(book.workbook);
    HookedHost host{hooked};
    FakeMarket market;
    RecordingGate gate;
    std::vector<SettingsNote> at_switching_off;
};

}  // namespace

TEST(SettingsNoteFormat, WhatIsWrittenReadsBackAndAnythingElseReadsAsNoNote) {
    const std::vector<SettingsNote> notes{
        {"C:\\Users\\太郎\\Velmora.xlsm", {Calculation::semiautomatic, true}, true, false, kStarted},
        {"file:///home/kim/Velmora.ods", {Calculation::automatic, false}, true, false, 7},
    };
    EXPECT_EQ(notes_from_text(notes_to_text(notes)), notes);
    const std::string one = R"({"version":1,"notes":[{"workbook":"V.xlsm","calculation":"automatic","events":true,)"
                            R"("put_back":["calculation","events"],"started":5}]})";
    ASSERT_EQ(notes_from_text(one).size(), 1u);
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"not JSON", "{\"version\":1,"},
        {"another version", std::string(one).replace(one.find(":1,"), 3, ":2,")},
        {"no workbook", std::string(one).replace(one.find("\"V.xlsm\""), 8, "\"\"")},
        {"an unknown calculation mode", std::string(one).replace(one.find("\"automatic\""), 11, "\"sometimes\"")},
        {"nothing left to put back", std::string(one).replace(one.find("\"calculation\",\"events\""), 22, "")},
        // A setting the user had off is never put back on, whatever the list says.
        {"events listed that were off", R"({"version":1,"notes":[{"workbook":"V","calculation":"manual","events":false,)"
                                        R"("put_back":["calculation","events"]}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(notes_from_text(c.text).empty()) << c.text;
    }
}

TEST_F(SettingsNoteTest, TheNoteIsWrittenBeforeTheFirstMacroAndGoesWhenTheSettingsAreBack) {
    struct Case {
        const char* name;
        bool fails;
        HostSettings users;
        std::vector<HostSetting> refused;
        bool noted_before;                   // a note stood when the first macro ran
        std::vector<SettingsNote> left;      // the note after the refresh
    };
    const std::string wb = "memory:Velmora.xlsm";
    const Case cases[] = {
        {"ends well", false, kUsual, {}, true, {}},
        {"fails, both put back", true, kUsual, {}, true, {}},
        {"fails, calculation refused", true, kUsual, {HostSetting::calculation}, true,
         {{wb, kUsual, true, false, kStarted}}},
        {"fails, both refused, calculation semiautomatic", true, {Calculation::semiautomatic, true},
         {HostSetting::calculation, HostSetting::events}, true, {{wb, {Calculation::semiautomatic, true}, true, true, kStarted}}},
        {"a user who keeps both off: nothing to note", true, kOff, {HostSetting::calculation, HostSetting::events}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.remove();
        book = VelmoraBook();
        hooked = std::make_shared<HookedWorkbook>(book.workbook);
        host = HookedHost(hooked);
        book.workbook->settings = c.users;
        hooked->refused = c.refused;
        prepare(c.fails);
        if (c.fails) {
            EXPECT_THROW(refresh(), Error);
        } else {
            refresh();
        }
        if (c.noted_before) {
            ASSERT_EQ(at_switching_off.size(), 1u);
            EXPECT_EQ(at_switching_off[0], (SettingsNote{wb, c.users, c.users.calculation != Calculation::manual,
                                                         c.users.events, kStarted}));
        } else {
            EXPECT_TRUE(at_switching_off.empty());
        }
        EXPECT_EQ(noted(), c.left);
        if (c.left.empty()) EXPECT_FALSE(store.text().has_value()) << "the file is removed, not left empty";
    }
}

// A sign-out in the middle of the refresh's own putting back: the refresh is still
// running then, so the ending puts the settings back; what it could not stays noted, and the
// refresh's own thread, finishing meanwhile, leaves the note as the ending wrote it.
TEST_F(SettingsNoteTest, AnEndingDuringTheRefreshsOwnPutBackPutsBackAndNotesWhatItCouldNot) {
    struct Case {
        const char* name;
        bool ending_refused;  // Excel still busy for the ending's few seconds
        HostSettings after;
        std::vector<SettingsNote> left;
    };
    const Case cases[] = {
        {"Excel freed within the ending's time", false, kUsual, {}},
        {"Excel never freed", true, kOff, {{"memory:Velmora.xlsm", kUsual, true, true, kStarted}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keep_settings_note_in(&store, kStarted);
        store.remove();
        book = VelmoraBook();
        hooked = std::make_shared<HookedWorkbook>(book.workbook);
        host = HookedHost(hooked);
        prepare(true);
        std::vector<std::string> ending_refused{"not called"};
        bool ending_now = false;
        hooked->on_restore = [&](HostSetting) {
            if (ending_now || ending_refused.size() != 1 || ending_refused[0] != "not called") return;
            // The sign-out arrives while the refresh waits on its own first put back.
            ending_now = true;
            hooked->refused = c.ending_refused ? std::vector<HostSetting>{HostSetting::calculation, HostSetting::events}
                                               : std::vector<HostSetting>{};
            ending_refused = put_back_running_settings();
            ending_now = false;
            // Its own tries after that: refused, as when Excel is busy again.
            hooked->refused = {HostSetting::calculation, HostSetting::events};
        };
        EXPECT_THROW(refresh(), Error);
        EXPECT_EQ(ending_refused.size(), c.ending_refused ? 2u : 0u) << "the ending found the refresh running";
        EXPECT_EQ(book.workbook->settings, c.after);
        EXPECT_EQ(noted(), c.left);
    }
}

// The next start: the note of this workbook is put back before anything else reads the
// settings, and the closing box tells what was done or what the user does.
TEST_F(SettingsNoteTest, TheNextStartPutsBackWhatTheNoteListsAndTellsIt) {
    const std::string wb = "memory:Velmora.xlsm";
    const std::string finished = messages::kFinished;
    struct Case {
        const char* name;
        SettingsNote note;
        std::vector<HostSetting> refused;
        HostSettings after;
        std::string told;  // after 終了しました and a blank line; empty: nothing more
        std::vector<SettingsNote> left;
    };
    const std::string both = std::string(messages::kSettingCalculation) + messages::kSettingsJoin + messages::kSettingEvents;
    const Case cases[] = {
        {"both put back", {wb, kUsual, true, true, 1}, {}, kUsual, fill(messages::kSettingsRepaired, {both}), {}},
        {"only the events were left off", {wb, kUsual, false, true, 1}, {}, {Calculation::manual, true},
         fill(messages::kSettingsRepaired, {messages::kSettingEvents}), {}},
        {"semiautomatic as found", {wb, {Calculation::semiautomatic, true}, true, false, 1}, {},
         {Calculation::semiautomatic, false}, fill(messages::kSettingsRepaired, {messages::kSettingCalculation}), {}},
        {"Excel still refuses the calculation", {wb, kUsual, true, true, 1}, {HostSetting::calculation},
         {Calculation::manual, true},
         fill(messages::kSettingsRepaired, {messages::kSettingEvents}) + "\n" + messages::kSettingsNotRepaired +
             "\n計算が手動のままです。",
         {{wb, kUsual, true, false, 1}}},
        {"the note of another workbook", {"C:\\other\\Velmora.xlsm", kUsual, true, true, 1}, {}, kOff, "",
         {{"C:\\other\\Velmora.xlsm", kUsual, true, true, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        book = VelmoraBook();
        hooked = std::make_shared<HookedWorkbook>(book.workbook);
        host = HookedHost(hooked);
        book.workbook->settings = kOff;
        hooked->refused = c.refused;
        store.replace(notes_to_text({c.note}));
        FakeUi ui;  // the dialog closed by its title bar: nothing refreshed
        FixedClock clock = FixedClock::japan(DateTime{2026, 7, 15, 7, 10, 0});
        market.set_history("USDJPY=X", {{DateTime::date(2026, 7, 14), 158.456}});
        Platform platform{host, market, ui, clock};
        std::ostringstream err;
        EXPECT_EQ(run_tarnivex(platform, std::nullopt, err), 0) << err.str();
        EXPECT_EQ(book.workbook->settings, c.after);
        ASSERT_FALSE(ui.boxes().empty());
        EXPECT_EQ(ui.boxes().back().text, c.told.empty() ? finished : finished + "\n\n" + c.told);
        EXPECT_EQ(noted(), c.left);
    }
}

// A note an earlier start could not repair holds the user's own settings: a refresh that
// finds them still off and fails puts back those, not the ones it found.
TEST_F(SettingsNoteTest, ARefreshOverAnUnrepairedNotePutsBackTheUsersSettings) {
    store.replace(notes_to_text({{"memory:Velmora.xlsm", {Calculation::semiautomatic, true}, true, true, 1}}));
    book.workbook->settings = kOff;
    prepare(true);
    EXPECT_THROW(refresh(), Error);
    ASSERT_EQ(at_switching_off.size(), 1u);
    EXPECT_EQ(at_switching_off[0].found, (HostSettings{Calculation::semiautomatic, true}));
    EXPECT_EQ(book.workbook->settings, (HostSettings{Calculation::semiautomatic, true}));
    EXPECT_TRUE(noted().empty());
}
