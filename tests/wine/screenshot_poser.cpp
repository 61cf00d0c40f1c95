// Shows one of the program's windows for a screenshot of the README and the guide: the
// selection dialog, the updating window, or one of the boxes, with the program's own
// texts (a box's description stands for whatever failure occurred). Prints the window's
// screen rectangle as "x y width height" once it shows, and closes it after three seconds.
#include <windows.h>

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
