#pragma once
// The user interface with plain Win32: the selection dialog run by IsDialogMessageW, the
// updating window, and the system's message boxes over a hidden topmost owner.
#include <memory>

#include "ui/user_interface.hpp"

namespace tarnivex::win32 {

// Window classes are registered on first use in this process.
std::unique_ptr<UserInterface> make_win32_ui();

}  // namespace tarnivex::win32
