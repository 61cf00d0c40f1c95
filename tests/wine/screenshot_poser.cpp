// Shows one of the program's windows for a screenshot of the README: "dialog" (the
// selection dialog) or "box" (the closing message). Prints the window's screen rectangle
// as "x y width height" once it shows, and closes it after three seconds.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "ui/win32/win32_ui.hpp"
#include "window_driver.hpp"

namespace {

class NoActions : public tarnivex::DialogActions {
public:
    void run_selected(int) override {}
    void cancel() override {}
};

}  // namespace

int main(int argc, char** argv) {
    const bool dialog = argc == 2 && std::strcmp(argv[1], "dialog") == 0;
    if (argc != 2 || (!dialog && std::strcmp(argv[1], "box") != 0)) {
        std::fprintf(stderr, "usage: screenshot_poser dialog|box\n");
        return 2;
    }
    auto ui = tarnivex::win32::make_win32_ui();
    NoActions actions;
    tarnivex::testing::drive_while(
        [&] {
            if (dialog) {
                ui->run_selection_dialog(actions);
            } else {
                ui->show_information("確認", "終了しました");
            }
        },
        [&] {
            HWND w = tarnivex::testing::wait_for_window(dialog ? nullptr : L"#32770", dialog ? L"更新選択" : L"確認");
            if (!w) return;
            RECT r = tarnivex::testing::rect_in(w, nullptr);
            std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
            std::fflush(stdout);
            Sleep(3000);
            PostMessageW(w, dialog ? WM_SYSCOMMAND : WM_COMMAND, dialog ? SC_CLOSE : IDOK, 0);
        });
    return 0;
}
