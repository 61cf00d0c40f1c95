// The updating window and the message boxes on the real widgets, and the dialog path's
// run action with its updating window and error box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWindow>
#include <sstream>

#include "common/error.hpp"
#include "fake_market.hpp"
#include "launcher/launcher.hpp"
#include "qt_driver.hpp"
#include "ui/qt/object_names.hpp"
#include "ui/qt/qt_ui.hpp"
#include "workbook/memory/memory_host.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// Builds a QString from a UTF-8 literal, used for every expected Japanese text in this file.
QString u(const char* s) { return QString::fromUtf8(s); }

// Counts the paint events of the updating window and its label.
class PaintCounter : public QObject {
public:
    // The filter is installed on the whole application, so it sees the paint events of every child
    // widget, including paints delivered before show_updating_window returns. The destructor
    // removes it so later tests are not affected.
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        // w->window() maps a child such as the label to its top-level window, so paints of the
        // window and of its label are both counted.
        if (event->type() == QEvent::Paint && w && w->window()->objectName() == QLatin1String(qt_names::kUpdating)) {
            ++paints;
        }
        // Returning false lets each event continue on to its widget, so painting itself is
        // unchanged.
        return false;
    }
};

}  // namespace

// A paint count above zero right after the call shows the window was painted before it was
// returned. The position is centred on 800x600: (800 - 260) / 2 = 270 and (600 - 80) / 2 = 260.
TEST(QtUpdatingWindow, IsDrawnCentredAt270x260BeforeItIsReturnedAndGoneWithItsOwner) {
    QtUi ui;
    PaintCounter counter;
    auto updating = ui.show_updating_window();
    QWidget* window = find_window(qt_names::kUpdating);
    ASSERT_NE(window, nullptr);
    EXPECT_GT(counter.paints, 0) << "not drawn before it was returned";
    EXPECT_EQ(window->windowTitle(), u("更新中"));
    EXPECT_EQ(window->size(), QSize(260, 80));
    EXPECT_EQ(window->pos(), QPoint(270, 260));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    auto* label = window->findChild<QLabel*>(qt_names::kUpdatingLabel);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), u("株価を更新中です...\nしばらくお待ちください"));
    const auto centred = [&] {
        EXPECT_NEAR(label->geometry().center().x(), window->width() / 2, 1);
        EXPECT_NEAR(label->geometry().center().y(), window->height() / 2, 1);
        EXPECT_GE(label->y(), 20);
        EXPECT_GE(window->height() - label->geometry().bottom() - 1, 20);
    };
    centred();

    // The space grows with the window; the label keeps its size and stays centred.
    const QSize label_size = label->size();
    window->resize(400, 200);
    // The resize only posts a layout request. Flushing it here lets the layout move the label
    // before the checks run, otherwise they would see the old geometry.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(label->size(), label_size);
    centred();

    // Dropping the returned handle must destroy the window. count_windows also counts hidden
    // widgets, so only hiding the window would fail this check.
    updating.reset();
    EXPECT_EQ(count_windows(qt_names::kUpdating), 0);
}

TEST(QtMessageBoxes, EachBoxOverAHiddenStayOnTopOwnerThatIsGoneAfterwards) {
    QtUi ui;
    BoxCloser closer;
    ui.show_information("確認", "終了しました");
    ui.show_error("エラー", "処理中にエラーが発生しました:\nHTTP 404");
    // Each call blocks until its box is closed, so the BoxCloser sees the three boxes in this
    // order. The fatal report's box takes the application name as its title.
    ui.report_fatal("Application-defined or object-defined error");

    const std::vector<std::tuple<const char*, const char*, QMessageBox::Icon>> expected = {
        {"確認", "終了しました", QMessageBox::Information},
        {"エラー", "処理中にエラーが発生しました:\nHTTP 404", QMessageBox::Critical},
        {"Tarnivex", "Application-defined or object-defined error", QMessageBox::Critical},
    };
    ASSERT_EQ(closer.seen().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const SeenBox& box = closer.seen()[i];
        EXPECT_EQ(box.title, u(std::get<0>(expected[i]))) << i;
        EXPECT_EQ(box.text, u(std::get<1>(expected[i]))) << i;
        EXPECT_EQ(box.icon, std::get<2>(expected[i])) << i;
        EXPECT_TRUE(box.owner_is_hidden_top_level_on_top) << i;
        EXPECT_TRUE(box.box_on_top) << i;
        // owner is a QPointer and is null here only if each box's owner window was destroyed after
        // the box closed.
        EXPECT_TRUE(box.owner.isNull()) << "owner window left behind " << i;
    }
    EXPECT_EQ(count_windows(qt_names::kBoxOwner), 0);
}

namespace {

class FailingUpdater : public SheetUpdater {
public:
    // Records whether the updating window was visible while the refresh ran, then throws a
    // HostError if fail is set.
    void run(Price) override {
        updating_open_during_run = find_window(qt_names::kUpdating) != nullptr;
        if (fail) throw HostError("Application-defined or object-defined error");
    }
    bool fail = true;
    bool updating_open_during_run = false;
};

// One launcher run over the in-memory workbook with MY_NAME unset, so the dialog opens.
struct DialogRun {
    // The five sheets and a single USDJPY=X rate for the previous day give the launcher what it
    // needs before the dialog opens.
    DialogRun() {
        for (const char* name : {"取引履歴", "保有株管理", "損益管理", "買いウォッチ", "売りウォッチ"}) workbook->add_sheet(name);
        host.set_active(workbook);
        market.set_history("USDJPY=X", {{DateTime::date(2026, 12, 15), 153.456}});
    }
    int run() {
        Launcher launcher(host, market, ui, clock, updaters);
        // Passing std::nullopt as the choice sends the run down the dialog path. Errors go to the
        // err stream and the ui, and the return value is the run's exit code.
        return run_reporting_failure(launcher, ui, std::nullopt, err);
    }
    QtUi ui;
    MemoryHost host;
    std::shared_ptr<MemoryWorkbook> workbook = std::make_shared<MemoryWorkbook>();
    FakeMarket market;
    FixedClock clock = FixedClock::japan(DateTime{2026, 12, 16, 7, 10, 0});
    FailingUpdater all, holdings, profit, buy, sell;
    // The five updaters are in choice order: choice 1 runs all, and choice 3 runs profit, as the
    // cases below expect.
    Updaters updaters{all, holdings, profit, buy, sell};
    std::ostringstream err;
};

}  // namespace

// Return on a freshly opened dialog runs choice 1, the all updater. Its failure shows the error
// box while the updating window is still open. The finishing box follows once that window is gone,
// and the exit code is still 0.
TEST(QtDialogPath, AFailingRefreshShowsTheErrorBoxThenTheRunEndsAsFinished) {
    DialogRun rig;
    BoxCloser closer;
    DialogScript script([](QWidget&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
    EXPECT_EQ(rig.run(), 0);

    EXPECT_TRUE(rig.all.updating_open_during_run);
    ASSERT_EQ(closer.seen().size(), 2u);
    EXPECT_EQ(closer.seen()[0].title, u("エラー"));
    EXPECT_EQ(closer.seen()[0].text, u("処理中にエラーが発生しました:\nApplication-defined or object-defined error"));
    EXPECT_EQ(closer.seen()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(closer.seen()[0].updating_window_open);
    EXPECT_EQ(closer.seen()[1].title, u("確認"));
    EXPECT_EQ(closer.seen()[1].text, u("終了しました"));
    EXPECT_FALSE(closer.seen()[1].updating_window_open);
    EXPECT_EQ(count_windows(qt_names::kUpdating), 0);
    EXPECT_EQ(count_windows(qt_names::kDialog), 0);
    EXPECT_EQ(count_windows(qt_names::kBoxOwner), 0);
}

TEST(QtDialogPath, EveryEndOfTheDialogLeavesNoWindowBehind) {
    struct Case {
        const char* name;
        std::function<void(QWidget&)> act;
        bool fail;
        // A pointer to a member of the rig, naming which of its five updaters must have run with
        // the updating window open.
        FailingUpdater DialogRun::*ran;  // nullptr: nothing ran
    };
    const Case cases[] = {
        {"a refresh that succeeds", [](QWidget&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, false,
         &DialogRun::all},
        {"a sheet refresh that fails",
         [](QWidget& d) {
             // Clicking radio 3 selects profit. Return then goes to whichever widget has the
             // focus, and the dialog tests show that Return runs the choice from any focus.
             QTest::mouseClick(d.findChild<QWidget*>(u(qt_names::kChoicePrefix) + "3"), Qt::LeftButton);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
         },
         true, &DialogRun::profit},
        {"Escape", [](QWidget&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }, false, nullptr},
        {"the title-bar close", [](QWidget& d) { d.close(); }, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogRun rig;
        // Every updater gets the same fail setting, so the outcome does not depend on which one
        // the choice maps to.
        for (FailingUpdater* u : {&rig.all, &rig.holdings, &rig.profit, &rig.buy, &rig.sell}) u->fail = c.fail;
        BoxCloser closer;
        DialogScript script(c.act);
        EXPECT_EQ(rig.run(), 0);
        if (c.ran) {
            EXPECT_TRUE((rig.*c.ran).updating_open_during_run);
        }
        ASSERT_FALSE(closer.seen().empty());
        EXPECT_EQ(closer.seen().back().text, u("終了しました"));
        // A failing refresh adds one error box before the finishing box. Every end of the dialog,
        // including Escape and the title-bar close, still ends with the finishing box.
        EXPECT_EQ(closer.seen().size(), c.fail ? 2u : 1u);
        EXPECT_EQ(count_windows(qt_names::kUpdating), 0);
        EXPECT_EQ(count_windows(qt_names::kDialog), 0);
        EXPECT_EQ(count_windows(qt_names::kBoxOwner), 0);
    }
}

// The preparing window is on screen (shown and exposed) while the rate is asked for, before
// anything else happens; the updating window takes its place for a direct refresh.
TEST(QtPreparingWindow, IsOnScreenWhileTheRateIsAskedForAndGivesWayToTheUpdatingWindow) {
    // Forwards every call to the wrapped market. The daily history request is where the rate is
    // asked for, so that is the call where it records the preparing window's state.
    class Watching : public MarketData {
    public:
        explicit Watching(MarketData& inner) : inner_(inner) {}
        Symbol make_handle(const CellValue& ticker) override { return inner_.make_handle(ticker); }
        void announce(const std::vector<Symbol>& s, QuoteFields f) override { inner_.announce(s, f); }
        QuoteRecord quote(const Symbol& s, QuoteFields f) override { return inner_.quote(s, f); }
        std::vector<DailyBar> daily_history(const Symbol& s, std::string_view p, std::string_view i) override {
            QWidget* window = find_window(qt_names::kPreparing);
            // isExposed means the window is actually mapped and can be drawn on, which isVisible
            // alone does not prove.
            on_screen = window && window->windowHandle() && window->windowHandle()->isExposed();
            if (window) {
                title = window->windowTitle();
                size = window->size();
                const auto* label = window->findChild<QLabel*>(qt_names::kUpdatingLabel);
                // The preparing window's label uses the same object name as the updating window's
                // label.
                text = label ? label->text() : QString();
            }
            ++asked;
            return inner_.daily_history(s, p, i);
        }
        int asked = 0;
        bool on_screen = false;
        QString title, text;
        QSize size;

    private:
        MarketData& inner_;
    };
    DialogRun rig;
    rig.all.fail = false;
    Watching market(rig.market);
    BoxCloser closer;
    Launcher launcher(rig.host, market, rig.ui, rig.clock, rig.updaters);
    // Passing "all" as the choice skips the dialog, so no DialogScript is needed. Only the
    // preparing window and then the updating window appear.
    EXPECT_EQ(run_reporting_failure(launcher, rig.ui, std::string("all"), rig.err), 0);
    // Exactly one history request is made, and it happens while the preparing window is up.
    EXPECT_EQ(market.asked, 1);
    EXPECT_TRUE(market.on_screen) << "not on screen while the rate was asked for";
    EXPECT_EQ(market.title, u("準備中"));
    EXPECT_EQ(market.text, u("準備中です…\nドル円レートを取得しています")) << "it says what it waits for";
    EXPECT_EQ(market.size, QSize(260, 80)) << "the updating window's form";
    EXPECT_TRUE(rig.all.updating_open_during_run);
    EXPECT_EQ(count_windows(qt_names::kPreparing), 0);
    EXPECT_EQ(count_windows(qt_names::kUpdating), 0);
}
