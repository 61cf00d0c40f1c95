// The selection dialog on the real widgets: its texts, its geometry, the keys and
// buttons that end it and which action each runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "qt_driver.hpp"
#include "ui/layout.hpp"
#include "ui/qt/object_names.hpp"
#include "ui/qt/qt_ui.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// Builds a QString from a UTF-8 literal. Every expected Japanese text in these tests is compared
// through it.
QString u(const char* s) { return QString::fromUtf8(s); }

// A missing child is recorded as a non-fatal failure that names the widget, and nullptr is
// returned, so the test goes on with its other checks.
template <typename T>
T* child(QWidget& dialog, const QString& name) {
    T* w = dialog.findChild<T*>(name);
    if (!w) ADD_FAILURE() << "no widget " << name.toStdString();
    return w;
}

// The radio for a choice is named by the choice prefix followed by the decimal value, for example
// the prefix plus "3" for choice 3.
QRadioButton* radio(QWidget& dialog, int value) {
    return child<QRadioButton>(dialog, u(qt_names::kChoicePrefix) + QString::number(value));
}

// The keys a person types, each to whichever widget has the focus at that moment.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// The focus widget is read again before each key, so after a Tab that moves the focus, the next
// key goes to the newly focused widget. ASSERT_NE returns only from this function, not from the
// calling test.
void type(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, k.key, k.modifiers);
    }
}

}  // namespace

// The script runs once the dialog is active, checks it, then closes it the way the title bar does.
// That ends the dialog without running either action, so the call list stays empty.
TEST(QtSelectionDialog, ShowsItsTextsCentredAt250x155OnAn800x600Screen) {
    QtUi ui;
    NotingActions actions;
    DialogScript script([](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), u("更新選択"));
        EXPECT_EQ(dialog.size(), QSize(300, 290));
        // Centred on the 800x600 screen: (800 - 300) / 2 = 250 and (600 - 290) / 2 = 155.
        EXPECT_EQ(dialog.pos(), QPoint(250, 155));
        EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 800, 600));

        auto* label = child<QLabel>(dialog, qt_names::kDialogLabel);
        EXPECT_EQ(label->text(), u("更新するシートを選んでください"));
        EXPECT_EQ(label->y(), 10);
        EXPECT_NEAR(label->geometry().center().x(), dialog.width() / 2, 1);

        const char* texts[] = {"全シート更新", "保有株管理", "損益管理", "買いウォッチ", "売りウォッチ"};
        // QRect::bottom() is top + height - 1, so bottom() + 1 is the first row below the label,
        // and the first radio starts 10 px under it.
        int bottom = label->geometry().bottom() + 1 + 10;
        for (int value = 1; value <= 5; ++value) {
            QRadioButton* r = radio(dialog, value);
            EXPECT_EQ(r->text(), u(texts[value - 1])) << value;
            // The id of each radio in its button group equals its choice value, so the group's
            // checked id can stand for the chosen sheet.
            EXPECT_EQ(r->group()->id(r), value);
            EXPECT_EQ(r->isChecked(), value == 1) << value;
            EXPECT_EQ(r->x(), 80) << value;
            EXPECT_EQ(r->y(), bottom) << value;
            // Each radio starts on the row just after the one above it, so the five radios are
            // stacked with no gap between them.
            bottom = r->geometry().bottom() + 1;
        }

        auto* run = child<QPushButton>(dialog, qt_names::kRunButton);
        auto* cancel = child<QPushButton>(dialog, qt_names::kCancelButton);
        EXPECT_EQ(run->text(), u("実行"));
        EXPECT_EQ(cancel->text(), u("キャンセル"));
        EXPECT_EQ(QApplication::focusWidget(), run);
        // The button row starts 20 px below the last radio, and at least 20 px of space must
        // remain under it.
        EXPECT_EQ(run->y(), bottom + 20);
        EXPECT_GE(dialog.height() - run->geometry().bottom() - 1, 20);
        // The row: 20 px either side of each button, centred across the window.
        EXPECT_EQ(run->width(), cancel->width());
        // The run button must be at least eight zero-digit advances wide, and the cancel button at
        // least as wide as its own text. Both must have the same width.
        EXPECT_GE(run->width(), 8 * run->fontMetrics().horizontalAdvance(QLatin1Char('0')));
        EXPECT_GE(cancel->width(), cancel->fontMetrics().horizontalAdvance(cancel->text()));
        // There is 40 px between the two buttons, which is 20 px beside each one. The next check
        // requires the left and right outer margins to match within 1 px.
        EXPECT_EQ(cancel->x() - (run->geometry().right() + 1), 40);
        EXPECT_NEAR(run->x() - 20, dialog.width() - (cancel->geometry().right() + 1) - 20, 1);

        dialog.close();
    });
    ui.run_selection_dialog(actions);
    EXPECT_TRUE(actions.calls.empty());
}

// A call noted without "+dialog" shows that the action ran after the dialog window was destroyed.
// The window count confirms that no hidden dialog is left over.
TEST(QtSelectionDialog, KeysRunOrCancelAfterTheDialogIsGone) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"Return at once runs choice 1", {{Qt::Key_Return}}, {"run:1"}},
        {"keypad Enter runs too", {{Qt::Key_Enter}}, {"run:1"}},
        // Back-tab enters the radios at the last one; Space chooses the focused radio, and
        // an arrow from the chosen one moves the choice with the focus.
        {"the last radio by keyboard", {{Qt::Key_Tab, Qt::ShiftModifier}, {Qt::Key_Space}, {Qt::Key_Return}}, {"run:5"}},
        {"a radio reached by arrows, chosen with Space",
         {{Qt::Key_Tab, Qt::ShiftModifier}, {Qt::Key_Up}, {Qt::Key_Up}, {Qt::Key_Space}, {Qt::Key_Return}},
         {"run:3"}},
        {"the choice moved by an arrow",
         {{Qt::Key_Tab, Qt::ShiftModifier}, {Qt::Key_Space}, {Qt::Key_Up}, {Qt::Key_Return}},
         {"run:4"}},
        {"Return with the cancel button focused still runs", {{Qt::Key_Tab}, {Qt::Key_Return}}, {"run:1"}},
        {"Escape cancels", {{Qt::Key_Escape}}, {"cancel"}},
        {"Escape after choosing a radio cancels", {{Qt::Key_Tab, Qt::ShiftModifier}, {Qt::Key_Space}, {Qt::Key_Escape}},
         {"cancel"}},
        {"Space on the cancel button cancels", {{Qt::Key_Tab}, {Qt::Key_Space}}, {"cancel"}},
        {"a second Return is not a second run", {{Qt::Key_Return}, {Qt::Key_Return}}, {"run:1"}},
    };
    // Every case gets a fresh QtUi and a fresh NotingActions, so calls and windows from one case
    // cannot reach the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtUi ui;
        NotingActions actions;
        // Capturing c by reference is fine here, because the script runs inside
        // run_selection_dialog, before this loop iteration ends.
        DialogScript script([&c](QWidget&) { type(c.keys); });
        ui.run_selection_dialog(actions);
        EXPECT_EQ(actions.calls, c.calls);
        EXPECT_EQ(count_windows(qt_names::kDialog), 0);
    }
}

// A mouse click on radio 4 selects choice 4 for the run button. Closing from the title bar runs
// neither action.
TEST(QtSelectionDialog, ButtonsAndTheTitleBarClose) {
    struct Case {
        const char* name;
        std::function<void(QWidget&)> act;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"the run button after clicking radio 4",
         [](QWidget& d) {
             QTest::mouseClick(radio(d, 4), Qt::LeftButton);
             QTest::mouseClick(child<QPushButton>(d, qt_names::kRunButton), Qt::LeftButton);
         },
         {"run:4"}},
        {"the cancel button", [](QWidget& d) { QTest::mouseClick(child<QPushButton>(d, qt_names::kCancelButton), Qt::LeftButton); },
         {"cancel"}},
        // The window manager's close: the dialog is destroyed and neither action runs.
        {"the title-bar close", [](QWidget& d) { d.close(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtUi ui;
        NotingActions actions;
        DialogScript script(c.act);
        ui.run_selection_dialog(actions);
        EXPECT_EQ(actions.calls, c.calls);
        EXPECT_EQ(count_windows(qt_names::kDialog), 0);
    }
}
