#pragma once
// The "更新選択" dialog: a top-level window run as a dialog by IsDialogMessageW. Return
// presses the default button "実行" wherever the focus is, Escape "キャンセル".
#include "ui/user_interface.hpp"

namespace tarnivex::win32 {

// Builds, centres and runs the dialog; once it is destroyed, calls the action it ended
// with (none for the title-bar close) and returns.
void run_selection_dialog(DialogActions& actions);

}  // namespace tarnivex::win32
