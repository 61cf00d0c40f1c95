// The launcher: identity check, MY_NAME dispatch, the dialog's actions, the closing and
// refusal messages, and the report of a failure that ends the run.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "common/described.hpp"
#include "common/error.hpp"
#include "workbook/memory/messages.hpp"
#include "fake_market.hpp"
#include "fake_ui.hpp"
#include "instrumented_host.hpp"
#include "launcher/describe_failure.hpp"
#include "launcher/launcher.hpp"
#include "ui/layout.hpp"
#include "workbook/memory/memory_host.hpp"
#include "workbook/messages.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// The rate box's words for a market with no connection: the reason and the advice of its kind.
std::string offline_words() {
    // Dereferences failure_text's result directly, so a text must exist for no_connection. The
    // reason and the advice are joined with nothing between them, the same way the rate box shows
    // them.
    const messages::FailureText& text = *failure_text(FailureKind::no_connection);
    return std::string(text.reason) + text.advice;
}

// An updater that notes that it ran, with which price, on which active sheet, and
// whether the updating window was open meanwhile.
class NotingUpdater : public SheetUpdater {
public:
    // Holds references to the rig's log, UI and host. Rig declares all three before the updaters,
    // so they are built before the updaters and outlive them.
    NotingUpdater(std::string name, std::vector<std::string>& log, FakeUi& ui, SpreadsheetHost& host)
        : name_(std::move(name)), log_(log), ui_(ui), host_(host) {}
    // The log entry is written before any throw, so a failing updater still shows up in the log.
    // The price part reads "none" when no rate came.
    void run(Price price) override {
        log_.push_back(name_ + " price=" + (price ? shortest_decimal(*price) : "none") +
                       " active=" + host_.active_workbook()->active_sheet()->name() +
                       (ui_.updating_open() ? " updating" : ""));
        // fail is checked first, so when both flags are set only the HostError is thrown.
        if (fail) throw HostError("Application-defined or object-defined error");
        if (fail_outside) throw std::out_of_range("vector::_M_range_check: __n (which is 40) >= this->size() (which is 40)");
    }
    bool fail = false;
    // Raises std::out_of_range, a standard library exception rather than one of the program's own
    // errors, to exercise the unknown-failure wording.
    bool fail_outside = false;  // a failure that is not the program's own, as the library raises it


private:
    std::string name_;
    std::vector<std::string>& log_;
    FakeUi& ui_;
    SpreadsheetHost& host_;
};

// Everything one launcher run needs, on a workbook that passes the identity check.
struct Rig {
    // Sheet order matters here: the refusal test shows that the identity check reads only the
    // first sheet's name, and "取引履歴" is added first.
    Rig() {
        for (const char* name : {"取引履歴", "保有株管理", "損益管理", "買いウォッチ", "売りウォッチ"}) {
            workbook->add_sheet(name);
        }
        host.set_active(workbook);
        // One daily bar, dated the day before the fixed clock, with rate 153.456. The tests expect
        // the updaters to receive it as 153.46.
        market.set_history("USDJPY=X", {{DateTime::date(2026, 12, 15), 153.456}});
    }

    // Each call builds a fresh Launcher over the rig's parts. run_reporting_failure returns the
    // exit status and writes any fatal text to err.
    int run(const std::optional<std::string>& my_name) {
        Launcher launcher(host, market, ui, clock, updaters);
        return run_reporting_failure(launcher, ui, my_name, err);
    }
    // Joins each box as "title:text" so that a whole sequence of boxes can be compared in one
    // expectation.
    std::vector<std::string> box_texts() const {
        std::vector<std::string> out;
        for (const auto& b : ui.boxes()) out.push_back(b.title + ":" + b.text);
        return out;
    }

    MemoryHost host;
    std::shared_ptr<MemoryWorkbook> workbook = std::make_shared<MemoryWorkbook>();
    FakeMarket market;
    FakeUi ui;
    FixedClock clock = FixedClock::japan(DateTime{2026, 12, 16, 7, 10, 0});
    std::vector<std::string> log;
    NotingUpdater all{"all", log, ui, host}, holdings{"holdings", log, ui, host}, profit{"profit", log, ui, host},
        buy{"buy", log, ui, host}, sell{"sell", log, ui, host};
    // The order here is all, holdings, profit, buy, sell, and the dispatch expectations rely on
    // each name reaching the matching updater.
    Updaters updaters{all, holdings, profit, buy, sell};
    std::ostringstream err;
};

class LauncherTest : public ::testing::Test, public Rig {};

}  // namespace

// Names are matched exactly. "ALL", "All" and " all" fall to the dialog, just as an empty or unset
// name does, while the ticker-list sheet's name runs the update-all.
TEST_F(LauncherTest, DispatchesEveryKnownNameDirectlyAndAnythingElseToTheDialog) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"all", "all"},
        {"保有株管理", "holdings"},
        {"損益管理", "profit"},
        {"買いウォッチ", "buy"},
        {"売りウォッチ", "sell"},
        {"ティッカー一覧", "all"},
        {std::nullopt, "dialog"},
        {"", "dialog"},
        {"ALL", "dialog"},
        {"All", "dialog"},
        {" all", "dialog"},
        {"資産推移", "dialog"},
    };
    for (const auto& [my_name, expected] : cases) {
        // A fresh Rig per case keeps the log and UI events from carrying over between cases.
        Rig t;
        // A sheet's own refresh is started from that sheet; the update-all from any.
        const bool names_a_sheet = expected != "all" && expected != "dialog";
        // A per-sheet name is run with its own sheet active, because a direct refresh is refused
        // otherwise. "all" and the dialog cases run with the first sheet active.
        const std::string active = names_a_sheet ? *my_name : "取引履歴";
        t.workbook->memory_sheet(active)->activate();
        EXPECT_EQ(t.run(my_name), 0);
        const std::string shown = my_name.value_or("(unset)");
        if (expected == "dialog") {
            EXPECT_TRUE(t.log.empty()) << shown;
            // With no input queued, the dialog opens and closes without running anything, and only
            // the closing box follows.
            EXPECT_EQ(t.ui.events(), (std::vector<std::string>{"preparing+", "preparing-", "dialog+", "dialog-", "owner+",
                                                                 "box:確認:終了しました", "owner-"}))
                << shown;
        } else {
            // Direct paths activate nothing: the updater sees the sheet that was active.
            EXPECT_EQ(t.log, (std::vector<std::string>{expected + " price=153.46 active=" + active + " updating"}))
                << shown;
            // The updating window opens before the preparing one goes: no moment without a window.
            EXPECT_EQ(t.ui.events(), (std::vector<std::string>{"preparing+", "updating+", "preparing-", "updating-",
                                                                 "owner+", "box:確認:終了しました", "owner-"}))
                << shown;
        }
        EXPECT_EQ(t.box_texts().back(), "確認:終了しました") << shown;
    }
}

// The other workbook holds the holdings sheet but has "Sheet1" first, so it is refused. Only three
// host calls are made, the status is still 0, and a single confirmation box explains what to do.
TEST_F(LauncherTest, AnotherWorkbookIsRefusedWithoutReadingOrWritingAnything) {
    auto other = std::make_shared<MemoryWorkbook>();
    other->add_sheet("Sheet1");
    other->add_sheet("保有株管理");
    host.set_active(other);
    auto calls = std::make_shared<CallLog>();
    InstrumentedHost watched(host, calls);
    Launcher launcher(watched, market, ui, clock, updaters);
    EXPECT_EQ(run_reporting_failure(launcher, ui, "保有株管理", err), 0);
    EXPECT_EQ(calls->calls, (std::vector<std::string>{"active_workbook()", "first_sheet()", "first.name()"}));
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].title, "確認");
    EXPECT_EQ(ui.boxes()[0].text,
              "「Velmora.xlsm」がアクティブになっていません！\n"
              "株価を更新する場合は「Velmora.xlsm」をアクティブにして\n"
              "「Tarnivex.exe」ファイルを起動し、表示されたラジオボタンの\n"
              "ウインドウで更新したいシートを選択して「実行」ボタンを押してください。");
}

// The seventh argument replaces the refusal text. The first two lines must match the default text,
// while the way to start names the menu and never the exe.
TEST_F(LauncherTest, ThePlatformsRefusalNamesItsOwnWayToStartAndKeepsTheGivenFirstLines) {
    auto other = std::make_shared<MemoryWorkbook>();
    other->add_sheet("Sheet1");
    host.set_active(other);
    Launcher launcher(host, market, ui, clock, updaters, nullptr, messages::kNotActiveLinux);
    EXPECT_EQ(run_reporting_failure(launcher, ui, "保有株管理", err), 0);
    ASSERT_EQ(ui.boxes().size(), 1u);
    const std::string text = ui.boxes()[0].text;
    EXPECT_EQ(text.rfind("「Velmora.xlsm」がアクティブになっていません！\n"
                         "株価を更新する場合は「Velmora.xlsm」をアクティブにして\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("「株価更新」メニュー"), std::string::npos) << text;
    EXPECT_EQ(text.find("Tarnivex.exe"), std::string::npos) << "no exe to start on Linux: " << text;
}

// A failed direct refresh returns status 1. The updating window closes before the fatal report, no
// box of the program's own is shown, and err gets the text with a "Tarnivex: " prefix and a
// newline.
TEST_F(LauncherTest, AFailedDirectRefreshClosesTheWindowAndEndsTheRunWithoutTheClosingMessage) {
    holdings.fail = true;
    workbook->memory_sheet("保有株管理")->activate();
    EXPECT_EQ(run("保有株管理"), 1);
    EXPECT_EQ(ui.events(), (std::vector<std::string>{"preparing+", "updating+", "preparing-", "updating-",
                                                     "fatal:Application-defined or object-defined error"}));
    EXPECT_TRUE(ui.boxes().empty()) << "no message of the program's own";
    EXPECT_EQ(err.str(), "Tarnivex: Application-defined or object-defined error\n");
}

TEST_F(LauncherTest, ASheetsDirectRefreshIsRefusedWhileAnotherOfTheWorkbooksSheetsIsActive) {
    struct Case {
        const char* my_name;
        const char* active;
        const char* ran;  // nullptr: refused
    };
    // Each built-in sheet other than the named one is refused. Sheets outside that set, such as a
    // copy or "Sheet1", are allowed, and the update-all runs from any sheet.
    const Case cases[] = {
        {"保有株管理", "取引履歴", nullptr},
        {"損益管理", "保有株管理", nullptr},
        {"買いウォッチ", "売りウォッチ", nullptr},
        {"売りウォッチ", "資産推移", nullptr},
        {"保有株管理", "個別株推移", nullptr},
        {"損益管理", "ティッカー一覧", nullptr},
        {"保有株管理", "保有株管理", "holdings"},
        {"買いウォッチ", "買いウォッチ (2)", "buy"},  // a copy of a list is the user's own sheet
        {"損益管理", "Sheet1", "profit"},
        {"all", "資産推移", "all"},                    // the update-all activates each sheet itself
        {"ティッカー一覧", "個別株推移", "all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.my_name) + " with " + c.active + " active");
        Rig t;
        // Adds sheets beyond the rig's five so that refusals from sheets the updaters don't own,
        // and runs from sheets the user added, can be tested.
        for (const char* extra : {"資産推移", "個別株推移", "ティッカー一覧", "買いウォッチ (2)", "Sheet1"}) {
            t.workbook->add_sheet(extra);
        }
        t.workbook->memory_sheet(c.active)->activate();
        auto calls = std::make_shared<CallLog>();
        InstrumentedHost watched(t.host, calls);
        Launcher launcher(watched, t.market, t.ui, t.clock, t.updaters);
        const int status = run_reporting_failure(launcher, t.ui, std::string(c.my_name), t.err);
        if (c.ran) {
            EXPECT_EQ(status, 0);
            ASSERT_EQ(t.log.size(), 1u);
            // The updater name is the log entry's text up to the first space.
            EXPECT_EQ(t.log[0].substr(0, t.log[0].find(' ')), c.ran);
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(t.log.empty()) << "no updater ran";
        // A refusal stops after reading the first sheet's name and the active sheet's name,
        // touching no cell.
        EXPECT_EQ(calls->calls, (std::vector<std::string>{"active_workbook()", "first_sheet()", "first.name()",
                                                          "active_sheet()", "active.name()"}))
            << "nothing read beyond the sheets' names";
        // The refusal text is kWrongActiveSheet filled with the requested name, the active sheet
        // and the requested name again, in that order.
        const std::string description = fill(messages::kWrongActiveSheet, {c.my_name, c.active, c.my_name});

        EXPECT_EQ(t.err.str(), "Tarnivex: " + description + "\n");
        EXPECT_EQ(t.ui.events(), (std::vector<std::string>{"preparing+", "preparing-", "fatal:" + description}))
            << "ended as a failed direct refresh";
    }
}

// With no active workbook the run ends with status 1 through the top-level report alone, showing
// no box and running no updater.
TEST_F(LauncherTest, NoActiveWorkbookEndsTheRunThroughTheTopLevelReport) {
    host.set_active(nullptr);
    EXPECT_EQ(run("all"), 1);
    EXPECT_EQ(err.str(), std::string("Tarnivex: ") + messages::kNoActiveWorkbook + "\n");

    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(ui.boxes().empty());
}

// A failed rate does not stop the refresh: the updater gets an absent price. The rate box shows
// the reason, the advice and a "詳細" line carrying the market's own text, and the closing box
// follows it.
TEST_F(LauncherTest, NoRateStillRefreshesWithAnAbsentPrice) {
    market.go_offline("Couldn't connect to server");
    workbook->memory_sheet("売りウォッチ")->activate();
    EXPECT_EQ(run("売りウォッチ"), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"sell price=none active=売りウォッチ updating"}));
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"確認:ドル円レートが取得できません！\n" + offline_words() + "\n詳細: Couldn't connect to server",
                                                     "確認:終了しました"}));
}

// With no selection, Return or 実行 runs the update-all. queue_select indices 2 to 5 run holdings,
// profit, buy and sell, and selecting 5 then 4 runs buy, so the last selection wins. Escape, キャンセル
// and the title-bar close run nothing even after a selection, and each case still ends with the
// closing box.
TEST_F(LauncherTest, TheDialogRunsTheChoiceOnItsSheetInsideTheUpdatingWindow) {
    struct Case {
        const char* name;
        std::function<void(FakeUi&)> inputs;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"Return at once", [](FakeUi& u) { u.queue(FakeUi::Input::return_key); },
         {"all price=153.46 active=取引履歴 updating"}},
        {"実行 at once", [](FakeUi& u) { u.queue(FakeUi::Input::run_button); },
         {"all price=153.46 active=取引履歴 updating"}},
        {"holdings", [](FakeUi& u) { u.queue_select(2); u.queue(FakeUi::Input::return_key); },
         {"holdings price=153.46 active=保有株管理 updating"}},
        {"profit and loss", [](FakeUi& u) { u.queue_select(3); u.queue(FakeUi::Input::run_button); },
         {"profit price=153.46 active=損益管理 updating"}},
        {"buy watch", [](FakeUi& u) { u.queue_select(5); u.queue_select(4); u.queue(FakeUi::Input::run_button); },
         {"buy price=153.46 active=買いウォッチ updating"}},
        {"sell watch", [](FakeUi& u) { u.queue_select(5); u.queue(FakeUi::Input::return_key); },
         {"sell price=153.46 active=売りウォッチ updating"}},
        {"Escape", [](FakeUi& u) { u.queue_select(3); u.queue(FakeUi::Input::escape_key); }, {}},
        {"キャンセル", [](FakeUi& u) { u.queue(FakeUi::Input::cancel_button); }, {}},
        {"title-bar close", [](FakeUi& u) { u.queue_select(2); u.queue(FakeUi::Input::title_bar_close); }, {}},
    };
    for (const auto& c : cases) {
        Rig t;
        c.inputs(t.ui);
        EXPECT_EQ(t.run(std::nullopt), 0) << c.name;
        // Unlike a direct path, the dialog activates the chosen sheet, so each per-sheet entry
        // shows its own sheet as active.
        EXPECT_EQ(t.log, c.ran) << c.name;
        EXPECT_EQ(t.box_texts(), (std::vector<std::string>{"確認:終了しました"})) << c.name;
        EXPECT_FALSE(t.ui.updating_open()) << c.name;
        ASSERT_GE(t.ui.events().size(), 4u) << c.name;
        EXPECT_EQ(t.ui.events()[2], "dialog+");
        // Events 2 and 3 must be the dialog opening and closing, so the dialog is gone before any
        // updater runs.
        EXPECT_EQ(t.ui.events()[3], "dialog-") << c.name << ": the dialog is destroyed before the work";
    }
}

// On the dialog path a failure becomes an error box owned by the still-open updating window. The
// run then closes that window, shows the closing box and returns 0 with nothing written to err.
TEST_F(LauncherTest, AFailureInTheDialogsRefreshIsShownAndTheRunStillEndsNormally) {
    profit.fail = true;
    ui.queue_select(3);
    ui.queue(FakeUi::Input::return_key);
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(ui.events(),
              (std::vector<std::string>{"preparing+", "preparing-", "dialog+", "dialog-", "updating+", "owner+",
                                        "box:エラー:処理中にエラーが発生しました:\nApplication-defined or object-defined error",
                                        "owner-", "updating-", "owner+", "box:確認:終了しました", "owner-"}));
    EXPECT_EQ(ui.boxes()[0].kind, BoxKind::error);
    EXPECT_TRUE(err.str().empty());
}

// The workbook has only the first sheet, so choosing index 4 fails when the dialog activates that
// sheet. The dialog turns this into an error box naming the missing sheet, runs no updater, and
// still shows the closing box.
TEST_F(LauncherTest, AFailingActivationIsCaughtByTheDialogToo) {
    auto sparse = std::make_shared<MemoryWorkbook>();
    sparse->add_sheet("取引履歴");
    host.set_active(sparse);
    ui.queue_select(4);
    ui.queue(FakeUi::Input::run_button);
    EXPECT_EQ(run(std::nullopt), 0);
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(ui.boxes().size(), 2u);
    EXPECT_EQ(ui.boxes()[0].title, "エラー");
    EXPECT_NE(ui.boxes()[0].text.find("買いウォッチ"), std::string::npos) << ui.boxes()[0].text;
}

// A person sees a window from the start, not only once the rate has come (seconds when the
// service is slow); the rate's own box is shown over it. Gone before the dialog or a box.
TEST_F(LauncherTest, APreparingWindowIsOpenFromTheStartWhileTheRateIsAskedFor) {
    // What the user interface showed whenever the rate was asked for.
    class Watching : public MarketData {
    public:
        // Forwards every call to the wrapped market and records, at each quote or history request,
        // whether the preparing window was open at that moment.
        Watching(MarketData& inner, FakeUi& ui) : inner_(inner), ui_(ui) {}
        Symbol make_handle(const CellValue& ticker) override { return inner_.make_handle(ticker); }
        void announce(const std::vector<Symbol>& s, QuoteFields f) override { inner_.announce(s, f); }
        QuoteRecord quote(const Symbol& s, QuoteFields f) override {
            seen.push_back(ui_.preparing_open());
            return inner_.quote(s, f);
        }
        std::vector<DailyBar> daily_history(const Symbol& s, std::string_view p, std::string_view i) override {
            seen.push_back(ui_.preparing_open());
            return inner_.daily_history(s, p, i);
        }
        std::vector<bool> seen;

    private:
        MarketData& inner_;
        FakeUi& ui_;
    };
    struct Case {
        const char* name;
        std::optional<std::string> my_name;
        bool rate_fails;
        std::vector<std::string> first_events;
    };
    // When the rate fails, its box is owned by the preparing window. The updating window then
    // opens before the preparing one closes, so a window is open at every point.
    const Case cases[] = {
        {"a direct refresh", "all", false, {"preparing+", "updating+", "preparing-"}},
        {"the dialog", std::nullopt, false, {"preparing+", "preparing-", "dialog+"}},
        {"no rate: its box over the window", "all", true,
         {"preparing+", "owner+", "box:確認:ドル円レートが取得できません！\n" + offline_words() + "\n詳細: no connection", "owner-", "updating+",
          "preparing-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        if (c.rate_fails) t.market.go_offline("no connection");
        Watching market(t.market, t.ui);
        Launcher launcher(t.host, market, t.ui, t.clock, t.updaters);
        EXPECT_EQ(run_reporting_failure(launcher, t.ui, c.my_name, t.err), 0);
        ASSERT_FALSE(market.seen.empty()) << "the rate was asked for";
        // Every rate request, including any retries, must find the preparing window open.
        for (const bool open : market.seen) EXPECT_TRUE(open) << "the window was open while the rate was asked for";
        ASSERT_GE(t.ui.events().size(), c.first_events.size());
        EXPECT_EQ(std::vector<std::string>(t.ui.events().begin(), t.ui.events().begin() + c.first_events.size()),
                  c.first_events);
        EXPECT_FALSE(t.ui.preparing_open());
    }
    // A refusal: the window goes before the box.
    Rig t;
    // A refused workbook closes the preparing window right after opening it (event 1), before the
    // refusal box takes its owner.
    auto other = std::make_shared<MemoryWorkbook>();
    other->add_sheet("Sheet1");
    t.host.set_active(other);
    EXPECT_EQ(t.run("all"), 0);
    ASSERT_GE(t.ui.events().size(), 3u);
    EXPECT_EQ(t.ui.events()[1], "preparing-");
    EXPECT_EQ(t.ui.events()[2], "owner+");
}

// centred takes the screen size and the window size and returns the size followed by the offsets.
// For example, (800−300)/2 = 250 and (600−290)/2 = 155. (767−290)/2 = 238.5 becomes 238, so halves
// are dropped. (200−290)/2 = −45, so a screen smaller than the window gives a negative offset.
// geometry_text formats the result as "WxH+X+Y".
TEST(Layout, CentringRoundsDownAndKeepsTheSize) {
    EXPECT_EQ(layout::centred(800, 600, 300, 290), (layout::Geometry{300, 290, 250, 155}));
    EXPECT_EQ(layout::centred(800, 600, 260, 80), (layout::Geometry{260, 80, 270, 260}));
    EXPECT_EQ(layout::centred(1366, 767, 300, 290), (layout::Geometry{300, 290, 533, 238}));
    EXPECT_EQ(layout::geometry_text(layout::centred(800, 600, 300, 290)), "300x290+250+155");
    EXPECT_EQ(layout::centred(200, 200, 300, 290).y, -45) << "a screen smaller than the window";
}

// A library exception is reported as kUnknownFailure with its text as the detail. The direct path
// ends in a fatal report with status 1. The dialog path, in a second, separate Rig, shows
// kErrorDuringWork, a newline and the same text, then the closing box.
TEST_F(LauncherTest, AFailureNotTheProgramsOwnIsToldInJapaneseWithItsTextAsTheDetail) {
    const std::string detail = "vector::_M_range_check: __n (which is 40) >= this->size() (which is 40)";
    const std::string told = with_detail(messages::kUnknownFailure, detail);
    // The direct path: the fatal report.
    holdings.fail_outside = true;
    workbook->memory_sheet("保有株管理")->activate();
    EXPECT_EQ(run("保有株管理"), 1);
    EXPECT_EQ(ui.events().back(), "fatal:" + told);
    // The dialog path: the error box, then the closing box.
    Rig t;
    t.all.fail_outside = true;
    t.ui.queue(FakeUi::Input::return_key);
    EXPECT_EQ(t.run(std::nullopt), 0);
    ASSERT_EQ(t.ui.boxes().size(), 2u);
    EXPECT_EQ(t.ui.boxes()[0].text, std::string(messages::kErrorDuringWork) + "\n" + told);
}
