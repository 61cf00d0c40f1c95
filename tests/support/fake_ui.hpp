#pragma once
// A user interface that records every window and box, and answers the selection dialog
// from a queue of inputs, as a person would give them.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/user_interface.hpp"

namespace tarnivex::testing {

struct ShownBox {
    BoxKind kind;
    std::string title;
    std::string text;
    bool operator==(const ShownBox&) const = default;
};

class FakeUi : public UserInterface {
public:
    enum class Input { return_key, escape_key, run_button, cancel_button, title_bar_close };

    // Inputs the dialog receives in order; an empty queue closes it by the title bar.
    void queue(Input input) { inputs_.push_back(Step{input, 0}); }
    // Picks the radio button of that value, as a click on it would.
    void queue_select(int value) { inputs_.push_back(Step{Input::run_button, value, true}); }

    const std::vector<ShownBox>& boxes() const { return boxes_; }
    // "preparing+", "preparing-", "owner+", "box:確認:終了しました", "owner-", "updating+",
    // "updating-", "dialog+", "dialog-", "fatal:<description>".
    const std::vector<std::string>& events() const { return events_; }
    bool updating_open() const { return updating_open_; }
    bool preparing_open() const { return preparing_open_; }
    int owners_alive() const { return owners_alive_; }

    void run_selection_dialog(DialogActions& actions) override;
    std::unique_ptr<UpdatingWindow> show_updating_window() override;
    std::unique_ptr<UpdatingWindow> show_preparing_window() override;
    void report_fatal(const std::string& description) override;

protected:
    std::unique_ptr<BoxOwner> make_box_owner() override;

private:
    struct Step {
        Input input;
        int choice;
        bool is_choice = false;
    };
    friend class FakeOwner;
    friend class FakeUpdating;
    std::deque<Step> inputs_;
    std::vector<ShownBox> boxes_;
    std::vector<std::string> events_;
    bool updating_open_ = false;
    bool preparing_open_ = false;
    int owners_alive_ = 0;
};

}  // namespace tarnivex::testing
