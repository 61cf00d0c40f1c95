#pragma once
// What the program shows a person: message boxes, the selection dialog and the updating
// window. Backends: Qt Widgets (Linux), Win32 (Windows), a scripted fake for tests.
#include <functional>
#include <memory>
#include <string>

namespace tarnivex {

enum class BoxKind { information, error };

// The window every message box is shown over: created new for one box, set to stay above
// all other windows, hidden; destroying the owner destroys that window.
class BoxOwner {
public:
    virtual ~BoxOwner() = default;
    // Shows the toolkit's standard box with this title and text and returns when the
    // user has closed it.
    virtual void show_box(BoxKind kind, const std::string& title, const std::string& text) = 0;
};

// The "更新中" window; destroying the object destroys the window.
class UpdatingWindow {
public:
    virtual ~UpdatingWindow() = default;
};

// What the selection dialog does on its two actions. The backend destroys the dialog
// window first and then calls one of these (or neither, on the title-bar close).
class DialogActions {
public:
    virtual ~DialogActions() = default;
    virtual void run_selected(int choice) = 0;
    virtual void cancel() = 0;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // The only ways the program shows a box: each gets an owner window of its own,
    // which is gone again when the call returns.
    void show_information(const std::string& title, const std::string& text) {
        make_box_owner()->show_box(BoxKind::information, title, text);
    }
    void show_error(const std::string& title, const std::string& text) {
        make_box_owner()->show_box(BoxKind::error, title, text);
    }

    // Builds the dialog, centres it, runs its event loop; returns once it is destroyed.
    virtual void run_selection_dialog(DialogActions& actions) = 0;
    // Opens the updating window, draws it and returns it. It stays open until destroyed;
    // the user cannot close it. While it is open a refresh runs: an end of the run from
    // outside (the session ending, the window closed by the system) first calls what
    // set_run_ending() gave.
    virtual std::unique_ptr<UpdatingWindow> show_updating_window() = 0;
    // A window of the same form that says the program is getting ready, drawn at once at
    // the start, before the rate is asked for: a person who sees nothing for seconds clicks
    // again. By default the updating window itself.
    virtual std::unique_ptr<UpdatingWindow> show_preparing_window() { return show_updating_window(); }
    // What to do before the process ends when the run is ended from outside while the
    // updating window is open: put back what the refresh switched off in the workbook's
    // application. The backend may call it on a thread of its own (the program's thread is
    // then held), and ends the process after it. A backend without such ends ignores it.
    virtual void set_run_ending(std::function<void()> put_back) { (void)put_back; }
    // Lets the program's windows answer what they were sent meanwhile (repaints, the window
    // system's pings) and returns at once. Runs no other work: called while the program
    // waits (for the network), with the work itself paused.
    virtual void answer_pending() {}

    // The report of a failure that ends the run, for a person who has no console to read
    // (the program was started from a spreadsheet button): an error box titled
    // "Tarnivex" where a display is available.
    virtual void report_fatal(const std::string& description) { show_error("Tarnivex", description); }

protected:
    // A new hidden top-level window set to stay above all others.
    virtual std::unique_ptr<BoxOwner> make_box_owner() = 0;
};

}  // namespace tarnivex
