#pragma once
// The user interface with plain Win32: the selection dialog run by IsDialogMessageW, the
// updating window, and the system's message boxes over a hidden topmost owner.
#include <memory>
#include <string>

#include "ui/user_interface.hpp"

namespace tarnivex::win32 {

// Window classes are registered on first use in this process. The report of a failure
// that ends the run is an error box with `fatal_title` (the program puts its version there).
std::unique_ptr<UserInterface> make_win32_ui(std::string fatal_title = "Tarnivex");

}  // namespace tarnivex::win32
