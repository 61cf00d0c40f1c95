#include "ui/win32/win32_ui.hpp"

#include <algorithm>
#include <utility>

#include "common/described.hpp"
#include "common/error.hpp"
#include "ui/messages.hpp"
#include "common/windows/com.hpp"
#include "common/windows/utf16.hpp"
#include "ui/layout.hpp"
#include "ui/win32/selection_dialog.hpp"
#include "ui/win32/win32_text.hpp"

namespace tarnivex::win32 {

namespace {

LRESULT CALLBACK plain_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }

// The label keeps its own size, centred in the space between its paddings; the client
// area is the design's at the window's DPI.
void lay_out_updating(HWND hwnd, int dpi, const POINT* at) {
    const int width = scaled(layout::kUpdatingWidth, dpi), height = scaled(layout::kUpdatingHeight, dpi);
    place_window(hwnd, width, height, at);
    const std::wstring text = win::to_utf16(layout::kUpdatingText);
    const SIZE size = text_size(text, dpi);
    const int pad = scaled(layout::kUpdatingPadY, dpi);
    const int top = pad + std::max(0, (height - 2 * pad - static_cast<int>(size.cy)) / 2);
    make_child(hwnd, L"STATIC", text, SS_CENTER | SS_NOPREFIX, -1,
               RECT{(width - size.cx) / 2, top, (width + size.cx) / 2, top + size.cy}, dpi);
}

// The updating window closes when the work ends, not before: its close button and Alt+F4
// do nothing while it answers its messages during the waits. Moved to a monitor of another
// DPI, it is laid out again for that DPI where Windows suggests.
LRESULT CALLBACK updating_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) return 0;
    if (msg == WM_DPICHANGED) {
        const RECT* suggested = reinterpret_cast<const RECT*>(lp);
        const POINT at{suggested->left, suggested->top};
        destroy_children(hwnd);
        lay_out_updating(hwnd, HIWORD(wp), &at);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class Win32UpdatingWindow : public UpdatingWindow {
public:
    explicit Win32UpdatingWindow(HWND hwnd) : hwnd_(hwnd) {}
    ~Win32UpdatingWindow() override { DestroyWindow(hwnd_); }

private:
    HWND hwnd_;
};

// The hidden topmost window one box is shown over; destroyed with this object.
class Win32BoxOwner : public BoxOwner {
public:
    Win32BoxOwner() {
        hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, window_class(L"TarnivexBoxOwner", plain_proc),
                                L"Tarnivex", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!hwnd_)
            throw Error(with_detail(messages::kWindowFailed, "the message box's owner window: " +
                                                                 win::system_message(GetLastError())));

    }
    ~Win32BoxOwner() override { DestroyWindow(hwnd_); }

    void show_box(BoxKind kind, const std::string& title, const std::string& text) override {
        const UINT icon = kind == BoxKind::error ? MB_ICONERROR : MB_ICONINFORMATION;
        MessageBoxW(hwnd_, win::to_utf16(text).c_str(), win::to_utf16(title).c_str(), MB_OK | icon | MB_SETFOREGROUND);
    }

private:
    HWND hwnd_ = nullptr;
};

class Win32Ui : public UserInterface {
public:
    explicit Win32Ui(std::string fatal_title) : fatal_title_(std::move(fatal_title)) {}

    void run_selection_dialog(DialogActions& actions) override { win32::run_selection_dialog(actions); }

    std::unique_ptr<UpdatingWindow> show_updating_window() override {
        HWND hwnd = make_centred_window(window_class(L"TarnivexUpdating", updating_proc),
                                        win::to_utf16(layout::kUpdatingTitle), layout::kUpdatingWidth,
                                        layout::kUpdatingHeight, nullptr);
        auto window = std::make_unique<Win32UpdatingWindow>(hwnd);
        lay_out_updating(hwnd, window_dpi(hwnd), nullptr);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        UpdateWindow(hwnd);  // drawn now; redrawn when asked while the work waits (answer_pending)
        return window;
    }

    // Every message the thread has is handed to its window; a WM_QUIT is put back for the
    // loop that owns it. Nothing else runs here.
    void answer_pending() override {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    void report_fatal(const std::string& description) override { show_error(fatal_title_, description); }

protected:
    std::unique_ptr<BoxOwner> make_box_owner() override { return std::make_unique<Win32BoxOwner>(); }

private:
    std::string fatal_title_;
};

}  // namespace

std::unique_ptr<UserInterface> make_win32_ui(std::string fatal_title) {
    return std::make_unique<Win32Ui>(std::move(fatal_title));
}

}  // namespace tarnivex::win32
