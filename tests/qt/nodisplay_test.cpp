// A process started with no display, or with DISPLAY naming an X server that is not
// there: the fatal report shows nothing, windows fail as errors, and nothing aborts.
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "ui/qt/qt_ui.hpp"

using namespace tarnivex;

namespace {
// Stands in for a DialogActions the dialog never reaches.
class NoActions : public DialogActions {
public:
    void run_selected(int) override { ADD_FAILURE() << "ran"; }
    void cancel() override { ADD_FAILURE() << "cancelled"; }
};
}  // namespace

TEST(QtWithoutDisplay, ReportsNothingAndRefusesWindows) {
    int argc = 1;
    char name[] = "tarnivex";
    char* argv[] = {name, nullptr};
    QtUi ui(argc, argv);
    EXPECT_FALSE(ui.has_display());
    EXPECT_NO_THROW(ui.report_fatal("Application-defined or object-defined error"));
    NoActions actions;
    EXPECT_THROW(ui.run_selection_dialog(actions), ProgramError);
    EXPECT_THROW(ui.show_updating_window(), ProgramError);
    EXPECT_THROW(ui.show_information("確認", "終了しました"), ProgramError);
}
