/*
 * Fakes for the windows and boxes, which write into the FakeUi that made them as its friends. Each
 * logs a "+" event when built and a "-" event when destroyed, so the event list shows when the
 * unique_ptr the FakeUi handed out was dropped. FakeUpdating also sets the flag it was given for
 * as long as it lives, which is what updating_open and preparing_open report. run_selection_dialog
 * plays back the queued steps until one of them closes the dialog.
 */
#include "fake_ui.hpp"

namespace tarnivex::testing {

class FakeOwner : public BoxOwner {
public:
    explicit FakeOwner(FakeUi& ui) : ui_(ui) {
        ++ui_.owners_alive_;
        ui_.events_.push_back("owner+");
    }
    ~FakeOwner() override {
        --ui_.owners_alive_;
        ui_.events_.push_back("owner-");
    }
    void show_box(BoxKind kind, const std::string& title, const std::string& text) override {
        ui_.boxes_.push_back(ShownBox{kind, title, text});
        ui_.events_.push_back("box:" + title + ":" + text);
    }

private:
    FakeUi& ui_;
};

class FakeUpdating : public UpdatingWindow {
public:
    FakeUpdating(FakeUi& ui, const char* name, bool* open) : ui_(ui), name_(name), open_(open) {
        *open_ = true;
        ui_.events_.push_back(name_ + "+");
    }
    ~FakeUpdating() override {
        *open_ = false;
        ui_.events_.push_back(name_ + "-");
    }

private:
    FakeUi& ui_;
    std::string name_;
    bool* open_;
};

std::unique_ptr<BoxOwner> FakeUi::make_box_owner() { return std::make_unique<FakeOwner>(*this); }

std::unique_ptr<UpdatingWindow> FakeUi::show_updating_window() {
    return std::make_unique<FakeUpdating>(*this, "updating", &updating_open_);
}

std::unique_ptr<UpdatingWindow> FakeUi::show_preparing_window() {
    return std::make_unique<FakeUpdating>(*this, "preparing", &preparing_open_);
}

void FakeUi::report_fatal(const std::string& description) { events_.push_back("fatal:" + description); }

void FakeUi::run_selection_dialog(DialogActions& actions) {
    events_.push_back("dialog+");
    // The radio choice starts at 1. A selection step only changes it and never closes the dialog,
    // so the dialog acts on the choice that was last queued before a closing input.
    int choice = 1;
    while (true) {
        if (inputs_.empty()) {
            events_.push_back("dialog-");  // the title-bar close: destroyed, no action
            return;
        }
        const Step step = inputs_.front();
        inputs_.pop_front();
        if (step.is_choice) {
            choice = step.choice;
            continue;
        }
        // "dialog-" is logged before run_selected or cancel is called, so the event list shows the
        // dialog gone before anything the action does. The title-bar close calls neither, just
        // like an empty queue.
        switch (step.input) {
            case Input::return_key:
            case Input::run_button:
                events_.push_back("dialog-");
                actions.run_selected(choice);
                return;
            case Input::escape_key:
            case Input::cancel_button:
                events_.push_back("dialog-");
                actions.cancel();
                return;
            case Input::title_bar_close:
                events_.push_back("dialog-");
                return;
        }
    }
}

}  // namespace tarnivex::testing
