#pragma once
// What the windows share: the UI font, text measures, the DPI scale, placing a window.
// The program is per-monitor DPI aware (its manifest): each window is laid out for the DPI
// of the monitor it is on, and again when it moves to a monitor of another DPI
// (WM_DPICHANGED).
#include <windows.h>

#include <string>

namespace tarnivex::win32 {

// The DPI a window is shown at: its monitor's (Windows 10 1607 and later), else the system's.
int window_dpi(HWND hwnd);
// Pixels of a design measured at 96 DPI, at `dpi`.
int scaled(int pixels, int dpi);
// The system's message font (Tahoma under Wine, linked to a Japanese font; Yu Gothic UI
// or Meiryo UI on Japanese Windows) at `dpi`, made once per DPI and kept for the process.
HFONT ui_font(int dpi);
HFONT ui_font();  // at the system's DPI
SIZE text_size(const std::wstring& text, int dpi);  // in the UI font at `dpi`, lines split at "\n"
// Registers a window class of this program's (once), with the program's icon; returns its name.
const wchar_t* window_class(const wchar_t* name, WNDPROC proc);
// Creates a hidden top-level window on the monitor that shows the window in front (the
// spreadsheet's, whose button started the program; else the primary monitor), its client
// area width x height of the design scaled to that monitor's DPI, centred on the monitor by
// the layout's rule.
HWND make_centred_window(const wchar_t* window_class, const std::wstring& title, int width, int height,
                         void* create_param);
// The centre of the monitor that shows the window in front (else the primary monitor).
POINT front_monitor_centre();
// Gives the window a client area of width x height pixels (already scaled), centred on its
// monitor, or with its frame's top-left at `at` when given (the place WM_DPICHANGED suggests).
void place_window(HWND hwnd, int width, int height, const POINT* at = nullptr);
HWND make_child(HWND parent, const wchar_t* control_class, const std::wstring& text, DWORD style, int id, RECT where,
                int dpi);
// Destroys every child window (before laying the window out again at another DPI).
void destroy_children(HWND parent);

}  // namespace tarnivex::win32
