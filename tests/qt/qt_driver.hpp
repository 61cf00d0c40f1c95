#pragma once
// Drives the real Qt windows as a person would, from timers running inside their event
// loops: the dialog's loop and each message box's modal loop.
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "ui/user_interface.hpp"

namespace tarnivex::testing {

// The visible top-level widget of that object name, or nullptr.
QWidget* find_window(const char* object_name);
// The number of top-level widgets of that object name, visible or not.
int count_windows(const char* object_name);

struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    bool owner_is_hidden_top_level_on_top;
    bool box_on_top;
    bool updating_window_open;
    QPointer<QWidget> owner;  // null once the owner is destroyed
};

// Closes every message box that comes up by clicking its OK button, noting what it
// showed and over which window.
class BoxCloser {
public:
    BoxCloser();
    const std::vector<SeenBox>& seen() const { return seen_; }

private:
    QTimer timer_;
    std::vector<SeenBox> seen_;
    QPointer<QMessageBox> last_;
};

// Runs `script` on the selection dialog once it is up. If the dialog is still open ten
// seconds later, the test fails and the dialog is closed, so no test hangs.
class DialogScript {
public:
    explicit DialogScript(std::function<void(QWidget& dialog)> script);

private:
    QTimer timer_;
    QTimer watchdog_;
    std::function<void(QWidget&)> script_;
    bool done_ = false;
};

// The dialog's actions as noted: "run:<choice>" or "cancel", with "+dialog" when the
// dialog window still existed during the call.
class NotingActions : public DialogActions {
public:
    void run_selected(int choice) override;
    void cancel() override;
    std::vector<std::string> calls;
    std::function<void(int)> on_run;  // the work of the run action, if any
};

}  // namespace tarnivex::testing
