/*
 * Implements the window helpers for tests that drive the program's windows from a second thread:
 * polling for a visible top-level window, reading window and static-child texts, finding buttons,
 * mapping rectangles and sending key presses.
 */
#include "window_driver.hpp"

#include <chrono>

namespace tarnivex::testing {

HWND wait_for_window(const wchar_t* window_class, const std::wstring& title) {
    // 500 tries with a 20 ms sleep each give the roughly 10 s bound. A window that is found but
    // still hidden counts as not yet come.
    for (int i = 0; i < 500; ++i) {
        HWND hwnd = FindWindowW(window_class, title.c_str());
        if (hwnd && IsWindowVisible(hwnd)) return hwnd;
        Sleep(20);
    }
    return nullptr;
}

std::wstring window_text(HWND hwnd) {
    wchar_t buffer[1024] = {};
    // Texts longer than 1023 characters are cut. The zeroed buffer yields an empty string when the
    // call fails.
    GetWindowTextW(hwnd, buffer, 1024);
    return buffer;
}

std::vector<std::wstring> static_texts(HWND hwnd) {
    std::vector<std::wstring> texts;
    EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM out) -> BOOL {
            wchar_t cls[64] = {};
            GetClassNameW(child, cls, 64);
            if (_wcsicmp(cls, L"Static") == 0) {
                std::wstring text = window_text(child);
                if (!text.empty()) reinterpret_cast<std::vector<std::wstring>*>(out)->push_back(text);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

HWND button(HWND parent, const std::wstring& text) { return FindWindowExW(parent, nullptr, L"Button", text.c_str()); }

RECT rect_in(HWND hwnd, HWND parent) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    // The RECT's two corners are mapped as two POINTs, from screen to parent client coordinates.
    if (parent) MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void type_key(WORD virtual_key) {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = virtual_key;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

void drive_while(const std::function<void()>& show, const std::function<void()>& drive) {
    std::thread driver(drive);
    try {
        show();
    } catch (...) {
        driver.join();
        throw;
    }
    driver.join();
}

}  // namespace tarnivex::testing
