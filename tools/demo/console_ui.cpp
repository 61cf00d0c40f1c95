/*
 * Renders the interface as text on one stream. Boxes print a tag and then the box. The updating
 * window prints one line when it is built and another when it is destroyed. The selection dialog
 * runs choice 1 without reading input. Owners and windows keep the ConsoleUi's stream by
 * reference, so the stream must outlive them.
 */
#include "console_ui.hpp"

#include <ostream>

#include "text_table.hpp"
#include "ui/layout.hpp"

namespace tarnivex::demo {

namespace {

class ConsoleOwner : public BoxOwner {
public:
    explicit ConsoleOwner(std::ostream& out) : out_(out) {}
    void show_box(BoxKind kind, const std::string& title, const std::string& text) override {
        // Any kind other than error is printed as an information box.
        out_ << (kind == BoxKind::error ? "\n[error box]\n" : "\n[information box]\n");
        print_box(out_, title, text);
    }

private:
    std::ostream& out_;
};

class ConsoleUpdating : public UpdatingWindow {
public:
    explicit ConsoleUpdating(std::ostream& out) : out_(out) {
        out_ << "\n[updating window opened]\n";
        print_box(out_, layout::kUpdatingTitle, layout::kUpdatingText);
    }
    // The closing line appears when the caller releases the pointer returned by
    // show_updating_window.
    ~ConsoleUpdating() override { out_ << "[updating window closed]\n"; }

private:
    std::ostream& out_;
};

}  // namespace

void ConsoleUi::run_selection_dialog(DialogActions& actions) {
    out_ << "\n[selection dialog: Return pressed, choice 1]\n";
    actions.run_selected(1);
}

std::unique_ptr<UpdatingWindow> ConsoleUi::show_updating_window() { return std::make_unique<ConsoleUpdating>(out_); }

void ConsoleUi::report_fatal(const std::string& description) {
    out_ << "\n[fatal]\n";
    print_box(out_, "Tarnivex", description);
}

std::unique_ptr<BoxOwner> ConsoleUi::make_box_owner() { return std::make_unique<ConsoleOwner>(out_); }

}  // namespace tarnivex::demo
