#pragma once
// A user interface for a terminal: boxes are printed, the updating window is announced,
// and the selection dialog takes the first choice, as Return pressed at once would.
#include <iosfwd>

#include "ui/user_interface.hpp"

namespace tarnivex::demo {

class ConsoleUi : public UserInterface {
public:
    explicit ConsoleUi(std::ostream& out) : out_(out) {}

    void run_selection_dialog(DialogActions& actions) override;
    std::unique_ptr<UpdatingWindow> show_updating_window() override;
    void report_fatal(const std::string& description) override;

protected:
    std::unique_ptr<BoxOwner> make_box_owner() override;

private:
    std::ostream& out_;
};

}  // namespace tarnivex::demo
