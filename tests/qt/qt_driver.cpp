/*
 * Drives the real Qt windows from 10 ms timers, which fire inside whichever event loop is running
 * at the time: the dialog's own loop or a message box's modal loop. find_window and count_windows
 * look up top-level widgets by object name. BoxCloser presses OK on each new modal QMessageBox and
 * records a SeenBox for it. DialogScript runs its script once, on the active selection dialog, and
 * has a ten-second watchdog. NotingActions records each action call and marks whether the dialog
 * still existed. The timers start in the constructors, so each helper must be built before the
 * code that opens the windows.
 */
#include "qt_driver.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "ui/qt/object_names.hpp"

namespace tarnivex::testing {

// A hidden widget with a matching name is skipped, so a window that has been hidden but not
// destroyed gives nullptr here while count_windows still counts it.
QWidget* find_window(const char* object_name) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(object_name) && w->isVisible()) return w;
    }
    return nullptr;
}

int count_windows(const char* object_name) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) n += w->objectName() == QLatin1String(object_name) ? 1 : 0;
    return n;
}

BoxCloser::BoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer keeps firing while a click is closing the box, so last_ skips a box that has
        // already been handled and no box is recorded twice. last_ is a QPointer and becomes null
        // once the box is destroyed.
        if (!box || box == last_ || !box->isVisible()) return;
        last_ = box;
        QWidget* owner = box->parentWidget();
        // Holds only when the box's parent is a top-level window named as the box owner, is
        // hidden, and has the stay-on-top flag.
        const bool owner_ok = owner && owner->objectName() == QLatin1String(qt_names::kBoxOwner) &&
                              owner->isWindow() && !owner->isVisible() &&
                              owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        seen_.push_back(SeenBox{box->windowTitle(), box->text(), box->icon(), owner_ok,
                                box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                                find_window(qt_names::kUpdating) != nullptr, owner});
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        if (ok) {
            QTest::mouseClick(ok, Qt::LeftButton);
        } else {
            ADD_FAILURE() << "box without an OK button";
            // Ending the box with done(0) breaks its modal loop, so a box without an OK button
            // cannot leave the test waiting forever.
            box->done(0);
        }
    });
    timer_.start(10);
}

DialogScript::DialogScript(std::function<void(QWidget& dialog)> script) : script_(std::move(script)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // A person types into the dialog once it is the active window.
        QWidget* dialog = find_window(qt_names::kDialog);
        // The script waits until the dialog has become the active window, so its key clicks land
        // on the dialog's focus widget. done_ stops a second run, because the timer keeps firing
        // after the script has run.
        if (done_ || !dialog || QApplication::activeWindow() != dialog) return;
        done_ = true;
        script_(*dialog);
    });
    timer_.start(10);
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [] {
        if (QWidget* dialog = find_window(qt_names::kDialog)) {
            ADD_FAILURE() << "the selection dialog was still open";
            // Closing the dialog ends its event loop, so the failing test returns instead of
            // hanging.
            dialog->close();
        }
    });
    watchdog_.start(10000);
}

void NotingActions::run_selected(int choice) {
    // count_windows also counts hidden widgets, so "+dialog" means the dialog object still existed
    // during the call, whether or not it was shown.
    calls.push_back("run:" + std::to_string(choice) + (count_windows(qt_names::kDialog) ? "+dialog" : ""));
    if (on_run) on_run(choice);
}

void NotingActions::cancel() { calls.push_back(std::string("cancel") + (count_windows(qt_names::kDialog) ? "+dialog" : "")); }

}  // namespace tarnivex::testing
