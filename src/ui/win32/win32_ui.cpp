#include "ui/win32/win32_ui.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>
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
void lay_out_updating(HWND hwnd, int dpi, const POINT* at, const char* label) {
    const int width = scaled(layout::kUpdatingWidth, dpi), height = scaled(layout::kUpdatingHeight, dpi);
    place_window(hwnd, width, height, at);
    const std::wstring text = win::to_utf16(label);
    const SIZE size = text_size(text, dpi);
    const int pad = scaled(layout::kUpdatingPadY, dpi);
    const int top = pad + std::max(0, (height - 2 * pad - static_cast<int>(size.cy)) / 2);
    make_child(hwnd, L"STATIC", text, SS_CENTER | SS_NOPREFIX, -1,
               RECT{(width - size.cx) / 2, top, (width + size.cx) / 2, top + size.cy}, dpi);
}

// What puts back the refresh's settings when the run is ended from outside (the program's
// set_run_ending). Set once before any window; only the windows' own thread reads it.
std::function<void()> run_ending;

// The run is ended from outside while a refresh runs: what the refresh switched off in
// Excel is put back first, from a thread of its own (this one may be inside a message
// Windows sent, where COM refuses a call out, and its Excel proxy belongs to it; it waits
// without serving its messages meanwhile), then the process ends with status 1. A second
// end arriving meanwhile waits for the first.
[[noreturn]] void end_run_from_outside() {
    static std::mutex ending;
    ending.lock();
    if (run_ending) {
        std::thread putting_back([] {
            const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            try {
                run_ending();
            } catch (...) {
                // Nothing more can be done: the process ends.
            }
            if (SUCCEEDED(com)) CoUninitialize();
        });
        putting_back.join();
    }
    TerminateProcess(GetCurrentProcess(), 1);
    for (;;) Sleep(INFINITE);
}

// The updating window closes when the work ends, not before: its close button and Alt+F4
// do nothing while it answers its messages during the waits. A sign-out or shutdown is
// refused with the reason Windows shows (「株価を更新中です」); the refresh's settings are
// put back and the run ends, also on the session's end itself and on a WM_CLOSE from outside
// (Task Manager's end task). (A GUI program gets no console's close.) Moved to a monitor of another DPI,
// it is laid out again for that DPI where Windows suggests.
LRESULT CALLBACK updating_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == SC_CLOSE) return 0;
            break;
        case WM_QUERYENDSESSION:
            // Answered at once, so Windows shows the reason while the settings go back.
            if (InSendMessage()) ReplyMessage(FALSE);
            end_run_from_outside();
        case WM_ENDSESSION:
            if (wp) end_run_from_outside();
            return 0;
        case WM_CLOSE:
            end_run_from_outside();
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lp);
            const POINT at{suggested->left, suggested->top};
            destroy_children(hwnd);
            lay_out_updating(hwnd, HIWORD(wp), &at, layout::kUpdatingText);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The preparing window, shown before any refresh: nothing to put back, the session may end;
// a WM_CLOSE from outside ends the run as on the updating window.
LRESULT CALLBACK preparing_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE) return 0;
    if (msg == WM_CLOSE) end_run_from_outside();
    if (msg == WM_DPICHANGED) {
        const RECT* suggested = reinterpret_cast<const RECT*>(lp);
        const POINT at{suggested->left, suggested->top};
        destroy_children(hwnd);
        lay_out_updating(hwnd, HIWORD(wp), &at, layout::kPreparingText);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class Win32UpdatingWindow : public UpdatingWindow {
public:
    Win32UpdatingWindow(HWND hwnd, bool refresh) : hwnd_(hwnd), refresh_(refresh) {
        if (!refresh_) return;
        // What Windows shows for the program when a sign-out or shutdown waits for it.
        ShutdownBlockReasonCreate(hwnd_, win::to_utf16(messages::kShutdownReason).c_str());
    }
    ~Win32UpdatingWindow() override {
        if (refresh_) {
            ShutdownBlockReasonDestroy(hwnd_);
        }
        DestroyWindow(hwnd_);
    }

private:
    HWND hwnd_;
    bool refresh_;
};

// The hidden topmost window one box is shown over; destroyed with this object.
class Win32BoxOwner : public BoxOwner {
public:
    // At the centre of the monitor that shows the window in front (Excel's, whose button
    // started the program; else the primary): the box opens over its owner, there.
    Win32BoxOwner() {
        const POINT centre = front_monitor_centre();
        hwnd_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, window_class(L"TarnivexBoxOwner", plain_proc),
                                L"Tarnivex", WS_POPUP, centre.x, centre.y, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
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
        return show(window_class(L"TarnivexUpdating", updating_proc), layout::kUpdatingTitle, layout::kUpdatingText, true);
    }
    std::unique_ptr<UpdatingWindow> show_preparing_window() override {
        return show(window_class(L"TarnivexPreparing", preparing_proc), layout::kPreparingTitle, layout::kPreparingText,
                    false);
    }
    void set_run_ending(std::function<void()> put_back) override { run_ending = std::move(put_back); }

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
    static std::unique_ptr<UpdatingWindow> show(const wchar_t* window_class, const char* title, const char* text,
                                                bool refresh) {
        HWND hwnd = make_centred_window(window_class, win::to_utf16(title), layout::kUpdatingWidth,
                                        layout::kUpdatingHeight, nullptr);
        auto window = std::make_unique<Win32UpdatingWindow>(hwnd, refresh);
        lay_out_updating(hwnd, window_dpi(hwnd), nullptr, text);
        ShowWindow(hwnd, SW_SHOWNORMAL);
        UpdateWindow(hwnd);  // drawn now; redrawn when asked while the work waits (answer_pending)
        return window;
    }

    std::string fatal_title_;
};

}  // namespace

std::unique_ptr<UserInterface> make_win32_ui(std::string fatal_title) {
    return std::make_unique<Win32Ui>(std::move(fatal_title));
}

}  // namespace tarnivex::win32
