#include "ui/win32/win32_text.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include "common/described.hpp"
#include "common/error.hpp"
#include "ui/messages.hpp"
#include "common/windows/com.hpp"
#include "ui/layout.hpp"

namespace tarnivex::win32 {

HFONT ui_font() {
    static HFONT font = [] {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        HFONT f = CreateFontIndirectW(&metrics.lfMessageFont);
        return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }();
    return font;
}

int scaled(int pixels) {
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int d = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return d > 0 ? d : 96;
    }();
    return MulDiv(pixels, dpi, 96);
}

SIZE text_size(const std::wstring& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, ui_font());
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

const wchar_t* window_class(const wchar_t* name, WNDPROC proc) {
    static std::mutex lock;
    static std::set<std::wstring> registered;
    std::lock_guard<std::mutex> guard(lock);
    if (registered.insert(name).second) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = name;
        if (!RegisterClassExW(&wc)) {
            registered.erase(name);
            throw Error(with_detail(messages::kWindowFailed, "window class: " + win::system_message(GetLastError())));
        }
    }
    return name;
}

HWND make_centred_window(const wchar_t* window_class, const std::wstring& title, int width, int height,
                         void* create_param) {
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT frame{0, 0, scaled(width), scaled(height)};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    const layout::Geometry g =
        layout::centred(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), scaled(width), scaled(height));
    HWND hwnd = CreateWindowExW(0, window_class, title.c_str(), style, g.x, g.y, w, h, nullptr, nullptr,
                                GetModuleHandleW(nullptr), create_param);
    if (!hwnd) throw Error(with_detail(messages::kWindowFailed, "a window: " + win::system_message(GetLastError())));
    return hwnd;
}

HWND make_child(HWND parent, const wchar_t* control_class, const std::wstring& text, DWORD style, int id, RECT where) {
    HWND child = CreateWindowExW(0, control_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, where.left, where.top,
                                 where.right - where.left, where.bottom - where.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!child) throw Error(with_detail(messages::kWindowFailed, "control: " + win::system_message(GetLastError())));

    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font()), FALSE);
    return child;
}

}  // namespace tarnivex::win32
