#pragma once
// Drives the program's windows from a second thread, as a person would: finds them by
// title, reads their texts, clicks and types.
#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tarnivex::testing {

// The top-level window of this class (nullptr: any) and title, waited for up to 10 s;
// nullptr when none came.
HWND wait_for_window(const wchar_t* window_class, const std::wstring& title);
std::wstring window_text(HWND hwnd);
// The texts of the window's STATIC children, in order: a message box's message.
std::vector<std::wstring> static_texts(HWND hwnd);
// The child BUTTON (push or radio) with this text.
HWND button(HWND parent, const std::wstring& text);
// The window's rectangle in the client coordinates of `parent` (screen when null).
RECT rect_in(HWND hwnd, HWND parent);
// Keys as a person types them, into whatever window has the keyboard.
void type_key(WORD virtual_key);

// Runs `drive` on its own thread while the calling thread runs `show` (which pumps the
// windows' messages); both are done when this returns.
void drive_while(const std::function<void()>& show, const std::function<void()>& drive);

}  // namespace tarnivex::testing
