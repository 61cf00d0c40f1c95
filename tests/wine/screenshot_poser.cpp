// Shows one of the program's windows for a screenshot of the README and the guide: the
// selection dialog, the updating window, or one of the boxes, with the program's own
// texts (a box's description stands for whatever failure occurred). Prints the window's
// screen rectangle as "x y width height" once it shows, and closes it after three seconds.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "common/described.hpp"
#include "launcher/messages.hpp"
#include "market/messages.hpp"
#include "ui/win32/win32_ui.hpp"
#include "window_driver.hpp"
#include "workbook/messages.hpp"

namespace {

using tarnivex::UserInterface;
namespace messages = tarnivex::messages;
namespace market_texts = tarnivex::market_texts;

class NoActions : public tarnivex::DialogActions {
public:
    void run_selected(int) override {}
    void cancel() override {}
};

struct Pose {
    const char* name;
    const wchar_t* window_class;  // nullptr: one of the program's own windows
    const wchar_t* title;
    std::function<void(UserInterface&)> show;
};

const std::string kExampleFatalTitle = "Tarnivex 0.1.0";

const Pose kPoses[] = {
    {"dialog", nullptr, L"更新選択",
     [](UserInterface& ui) {
         NoActions actions;
         ui.run_selection_dialog(actions);
     }},
    {"updating", nullptr, L"更新中",
     [](UserInterface& ui) {
         auto window = ui.show_updating_window();
         // Answering its messages as in a run, while the network is waited for.
         const DWORD until = GetTickCount() + 3500;
         while (GetTickCount() < until) {
             ui.answer_pending();
             Sleep(20);
         }
     }},
    {"box", L"#32770", L"確認", [](UserInterface& ui) { ui.show_information(messages::kConfirmTitle, messages::kFinished); }},
    {"rate-failure", L"#32770", L"確認",
     [](UserInterface& ui) {
         ui.show_information(messages::kConfirmTitle,
                             std::string(messages::kRateUnavailable) + "\n" +
                                 market_texts::described(market_texts::Failure::too_many_requests,
                                                         "HTTP 429 Too Many Requests; no more requests are sent in this run"));
     }},
    {"refusal", L"#32770", L"確認", [](UserInterface& ui) { ui.show_information(messages::kConfirmTitle, messages::kNotActive); }},
    {"error", L"#32770", L"エラー",
     [](UserInterface& ui) {
         ui.show_error(messages::kErrorTitle,
                       std::string(messages::kErrorDuringWork) + "\n" +
                           tarnivex::with_detail(messages::kExcelBusy,
                                       "writing B5:B9 on sheet 保有株管理: 呼び出し先が呼び出しを拒否しました。 (0x80010001)"));
     }},
    {"fatal", L"#32770", L"Tarnivex 0.1.0",
     [](UserInterface& ui) {
         ui.report_fatal(tarnivex::with_detail(messages::kExcelNotRunning,
                                     "attaching to the running Microsoft Excel (Excel.Application), which is not "
                                     "running: 操作を利用できません。 (0x800401E3)"));

     }},
};

// As the user sees it: the window in front and active, its title bar drawn so (without a
// window manager nothing under Wine makes it so).
void activate(HWND w) {
    const DWORD own = GetCurrentThreadId();
    const DWORD its = GetWindowThreadProcessId(w, nullptr);
    AttachThreadInput(own, its, TRUE);
    SetForegroundWindow(w);
    SetActiveWindow(w);
    AttachThreadInput(own, its, FALSE);
    SendMessageW(w, WM_NCACTIVATE, TRUE, 0);
}

// Windows gives a message box the width of its longest line, up to a part of the screen
// (5/8 of it is taken here); Wine wraps every box at one fixed width, in the middle of a
// Japanese word. The box is widened here as Windows lays it out, its buttons kept centred.
void widen_to_its_lines(HWND box) {
    HWND text = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[16] = {};
        GetClassNameW(child, cls, 16);
        const LONG style = GetWindowLongW(child, GWL_STYLE);
        if (_wcsicmp(cls, L"Static") == 0 && (style & SS_TYPEMASK) != SS_ICON && GetWindowTextLengthW(child) > 0)
            text = child;
    }
    if (!text) return;
    std::wstring words(static_cast<std::size_t>(GetWindowTextLengthW(text)) + 1, L'\0');
    words.resize(static_cast<std::size_t>(GetWindowTextW(text, words.data(), static_cast<int>(words.size()))));
    HDC dc = GetDC(text);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(text, WM_GETFONT, 0, 0)));
    RECT line{0, 0, 0, 0};
    DrawTextW(dc, words.c_str(), -1, &line, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    const int cap = GetSystemMetrics(SM_CXSCREEN) * 5 / 8;
    RECT need{0, 0, std::min<LONG>(line.right + 4, cap), 0};
    DrawTextW(dc, words.c_str(), -1, &need, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(text, dc);
    const RECT now = tarnivex::testing::rect_in(text, box);
    const int wider = need.right - (now.right - now.left);
    const int taller = need.bottom - (now.bottom - now.top);
    if (wider <= 0) return;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t cls[16] = {};
        GetClassNameW(child, cls, 16);
        const RECT r = tarnivex::testing::rect_in(child, box);
        if (child == text) {
            SetWindowPos(child, nullptr, 0, 0, need.right, need.bottom, SWP_NOMOVE | SWP_NOZORDER);
        } else if (_wcsicmp(cls, L"Button") == 0) {
            SetWindowPos(child, nullptr, r.left + wider / 2, r.top + taller, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    RECT outer;
    GetWindowRect(box, &outer);
    SetWindowPos(box, nullptr, outer.left - wider / 2, outer.top, outer.right - outer.left + wider,
                 outer.bottom - outer.top + taller, SWP_NOZORDER);
    InvalidateRect(box, nullptr, TRUE);
    UpdateWindow(box);
}

}  // namespace

int main(int argc, char** argv) {
    const Pose* pose = nullptr;
    for (const Pose& p : kPoses)
        if (argc == 2 && std::string(argv[1]) == p.name) pose = &p;
    if (!pose) {
        std::fprintf(stderr, "usage: screenshot_poser dialog|updating|box|rate-failure|refusal|error|fatal\n");
        return 2;
    }
    // Per-monitor DPI aware as Tarnivex.exe is by its manifest, so the windows are laid out
    // for the screen's DPI (the screenshots at 96 and 144 DPI).
    using SetAwareness = BOOL(WINAPI*)(HANDLE);
    if (auto set = reinterpret_cast<SetAwareness>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"))))
        set(reinterpret_cast<HANDLE>(-4));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    auto ui = tarnivex::win32::make_win32_ui(kExampleFatalTitle);
    tarnivex::testing::drive_while([&] { pose->show(*ui); },
                                   [&] {
                                       HWND w = tarnivex::testing::wait_for_window(pose->window_class, pose->title);
                                       if (!w) return;
                                       if (pose->window_class) widen_to_its_lines(w);
                                       activate(w);
                                       Sleep(300);
                                       RECT r = tarnivex::testing::rect_in(w, nullptr);
                                       std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
                                       std::fflush(stdout);
                                       Sleep(3000);
                                       // The updating window goes when its time is up.
                                       if (pose->window_class)
                                           PostMessageW(w, WM_COMMAND, IDOK, 0);
                                       else if (std::string(pose->name) == "dialog")
                                           PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
                                   });
    return 0;
}
