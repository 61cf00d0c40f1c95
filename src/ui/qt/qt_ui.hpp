#pragma once
// The user interface on Qt Widgets: the selection dialog, the updating window and the
// message boxes, each a real top-level window on the desktop the program runs on.
#include <memory>
#include <string>
#include <vector>

#include "ui/user_interface.hpp"

class QApplication;

namespace tarnivex {

class QtUi final : public UserInterface {
public:
    // Uses the QApplication the program has already created; without one there is no
    // display (see has_display).
    QtUi();
    // Creates the QApplication itself when the environment names a display. Unless
    // QT_QPA_PLATFORM chooses the platform, a display that cannot be opened falls back to
    // Qt's offscreen platform (Qt would abort the process otherwise) and counts as none.
    QtUi(int argc, char** argv);
    ~QtUi() override;
    QtUi(const QtUi&) = delete;
    QtUi& operator=(const QtUi&) = delete;

    // Whether windows can be shown. Without a display every window raises a
    // ProgramError and report_fatal shows nothing.
    bool has_display() const;

    // True when the environment names a display Qt can connect to: an explicit
    // QT_QPA_PLATFORM, or WAYLAND_DISPLAY or DISPLAY set.
    static bool display_named_by_environment();

    void run_selection_dialog(DialogActions& actions) override;
    std::unique_ptr<UpdatingWindow> show_updating_window() override;
    // Nothing (and no failure) without a display: the later windows say so.
    std::unique_ptr<UpdatingWindow> show_preparing_window() override;
    // Qt's events of the moment: repaints, the window manager's pings (_NET_WM_PING).
    void answer_pending() override;
    // The error box titled "Tarnivex" when there is a display; nothing without one.
    void report_fatal(const std::string& description) override;

protected:
    std::unique_ptr<BoxOwner> make_box_owner() override;

private:
    void require_display() const;

    bool display_ = false;
    // QApplication keeps references to its arguments for its whole life.
    int app_argc_ = 0;
    std::vector<std::string> app_args_;
    std::vector<char*> app_argv_;
    std::unique_ptr<QApplication> own_app_;
};

}  // namespace tarnivex
