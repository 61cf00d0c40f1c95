#pragma once
// What the windows share: the UI font, text measures, the DPI scale, centring.
#include <windows.h>

#include <string>

namespace tarnivex::win32 {

// The system's message font (Tahoma under Wine, linked to a Japanese font; Yu Gothic UI
// or Meiryo UI on Japanese Windows), made once and kept for the process.
HFONT ui_font();
// Pixels of a design measured at 96 DPI, at the system's DPI.
int scaled(int pixels);
SIZE text_size(const std::wstring& text);  // in the UI font, lines split at "\n"
// Registers a window class of this program's (once); returns its name.
const wchar_t* window_class(const wchar_t* name, WNDPROC proc);
// Creates a hidden top-level window whose client area is width x height, centred on the
// screen by the layout's rule, its outer frame's size kept.
HWND make_centred_window(const wchar_t* window_class, const std::wstring& title, int width, int height,
                         void* create_param);
HWND make_child(HWND parent, const wchar_t* control_class, const std::wstring& text, DWORD style, int id, RECT where);

}  // namespace tarnivex::win32
