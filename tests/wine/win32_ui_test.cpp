// The Win32 windows on Wine's X11 driver (one Xvfb display): the dialog driven by
// messages and keystrokes, its layout, the updating window, the boxes over their owner,
// and the Japanese texts actually drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/windows/utf16.hpp"
#include "ui/layout.hpp"
#include "ui/win32/win32_text.hpp"
#include "ui/win32/win32_ui.hpp"
#include "window_driver.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// The dialog is found by this title alone, with any window class.
const std::wstring kDialog = L"更新選択";

// Records each call as "run N" or "cancel" in order; at a run it also notes whether a window with
// the dialog's title is already gone, which the first test requires.
class RecordingActions : public DialogActions {
public:
    void run_selected(int choice) override {
        calls.push_back("run " + std::to_string(choice));
        dialog_gone_at_run = FindWindowW(nullptr, kDialog.c_str()) == nullptr;
    }
    void cancel() override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
    bool dialog_gone_at_run = false;
};

// Asks for the focus of the thread that owns the window, so it works from a thread other than the
// window's; if the call fails, the zeroed info gives nullptr.
HWND focus_of(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// Waits for the dialog and its keyboard focus and hands it on; a dialog that never shows
// or never goes fails the test, and is closed so that the test ends.
void with_dialog(const std::function<void(HWND)>& step) {
    // A null result means no dialog with this title showed, and step is never run.
    HWND dialog = wait_for_window(nullptr, kDialog);
    if (!dialog) {
        ADD_FAILURE() << "the dialog did not show";
        return;
    }
    // Activation first gives the keyboard to the window itself, then the window hands it on.
    for (int i = 0; i < 250 && !IsChild(dialog, focus_of(dialog)); ++i) Sleep(20);
    // Runs even when the focus did not reach a control within 250 × 20 ms, about 5 s; step's own
    // checks then fail.
    step(dialog);
    // Gives the dialog the same 5 s to close after step.
    for (int i = 0; i < 250 && IsWindow(dialog); ++i) Sleep(20);
    if (IsWindow(dialog)) {
        ADD_FAILURE() << "the dialog did not go";
        // The title-bar close calls no action, so closing it this way adds nothing to the recorded
        // calls and lets the dialog's run end.
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
}

// Tabs through the dialog until the control with this text has the focus.
bool tab_to(HWND dialog, const std::wstring& text) {
    // At most eight Tabs; after each, waits up to 200 × 10 ms for the focus to move. When the
    // focus already has the text, no Tab is sent.
    for (int tabs = 0; tabs < 8 && window_text(focus_of(dialog)) != text; ++tabs) {
        HWND before = focus_of(dialog);
        PostMessageW(before, WM_KEYDOWN, VK_TAB, 0);
        for (int i = 0; i < 200 && focus_of(dialog) == before; ++i) Sleep(10);
    }
    // Checked again after the loop, since the eighth Tab may be the one that arrives.
    if (window_text(focus_of(dialog)) == text) return true;
    ADD_FAILURE() << "the focus never reached " << win::to_utf8(text);
    return false;
}

// Posts a key down and a key up; 0xC0000001 is the up message's lParam with a repeat count of 1
// and the previous-state and transition bits set, as a released key has.
void press(HWND target, WORD key) {
    PostMessageW(target, WM_KEYDOWN, key, 0);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
}

// One way of ending the dialog: drive acts on it, and expected is the list of calls that must
// follow.
struct DialogCase {
    const char* name;
    std::function<void(HWND)> drive;
    std::vector<std::string> expected;
};

}  // namespace

// The expected numbers follow the radios: 損益管理 gives 3, 買いウォッチ 4, 売りウォッチ 5. Return with no radio
// chosen gives 1, even with the focus on キャンセル. The title-bar close calls neither action.
TEST(Win32Dialog, EachWayOfEndingItCallsItsAction) {
    const DialogCase cases[] = {
        {"Return at once runs choice 1",
         [](HWND d) { PostMessageW(focus_of(d), WM_KEYDOWN, VK_RETURN, 0); },
         {"run 1"}},
        {"a chosen radio, then 実行",
         [](HWND d) {
             // SendMessageW waits for the click to be handled, so the radio is checked before 実行
             // is clicked.
             SendMessageW(button(d, L"損益管理"), BM_CLICK, 0, 0);
             SendMessageW(button(d, L"実行"), BM_CLICK, 0, 0);
         },
         {"run 3"}},
        {"a chosen radio, then Return",
         [](HWND d) {
             SendMessageW(button(d, L"売りウォッチ"), BM_CLICK, 0, 0);
             PostMessageW(focus_of(d), WM_KEYDOWN, VK_RETURN, 0);
         },
         {"run 5"}},
        {"Escape", [](HWND d) { PostMessageW(focus_of(d), WM_KEYDOWN, VK_ESCAPE, 0); }, {"cancel"}},
        {"キャンセル", [](HWND d) { SendMessageW(button(d, L"キャンセル"), BM_CLICK, 0, 0); }, {"cancel"}},
        {"the title-bar close", [](HWND d) { PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, {}},
        {"Return with the focus on キャンセル runs choice 1",
         [](HWND d) {
             // If the focus never reaches キャンセル, no key is sent, the calls come out empty and
             // with_dialog closes the dialog.
             if (tab_to(d, L"キャンセル")) press(focus_of(d), VK_RETURN);
         },
         {"run 1"}},
        {"a chosen radio, Return with the focus on キャンセル",
         [](HWND d) {
             SendMessageW(button(d, L"買いウォッチ"), BM_CLICK, 0, 0);
             if (tab_to(d, L"キャンセル")) press(focus_of(d), VK_RETURN);
         },
         {"run 4"}},
        {"a chosen radio, Return with the focus on it",
         [](HWND d) {
             SendMessageW(button(d, L"損益管理"), BM_CLICK, 0, 0);
             if (tab_to(d, L"損益管理")) press(focus_of(d), VK_RETURN);
         },
         {"run 3"}},
        {"Escape with the focus on a radio",
         [](HWND d) {
             if (tab_to(d, L"全シート更新")) press(focus_of(d), VK_ESCAPE);
         },
         {"cancel"}},
        {"Space on the focused キャンセル",
         [](HWND d) {
             if (tab_to(d, L"キャンセル")) press(focus_of(d), VK_SPACE);
         },
         {"cancel"}},
    };
    // One interface serves every case; each case gets fresh actions, so calls from one case never
    // count in the next.
    auto ui = win32::make_win32_ui();
    for (const auto& c : cases) {
        RecordingActions actions;
        drive_while([&] { ui->run_selection_dialog(actions); }, [&] { with_dialog(c.drive); });
        EXPECT_EQ(actions.calls, c.expected) << c.name;
        // rfind at position 0 tests whether the first call starts with "run".
        if (!actions.calls.empty() && actions.calls[0].rfind("run", 0) == 0) {
            EXPECT_TRUE(actions.dialog_gone_at_run) << c.name << ": the dialog is destroyed before the work";
        }
        // No dialog may remain, or the next case's wait could find this one.
        EXPECT_EQ(FindWindowW(nullptr, kDialog.c_str()), nullptr) << c.name;
    }
}

// Unlike the posted keys above, type_key sends the Return as typed input; the focus at the start
// must be on 実行.
TEST(Win32Dialog, TypedKeysReachTheFocusedRunButton) {
    auto ui = win32::make_win32_ui();
    RecordingActions actions;
    std::wstring focused;
    drive_while([&] { ui->run_selection_dialog(actions); },
                [&] {
                    with_dialog([&](HWND d) {
                        focused = window_text(focus_of(d));
                        type_key(VK_RETURN);
                    });
                });
    EXPECT_EQ(focused, L"実行");
    EXPECT_EQ(actions.calls, std::vector<std::string>{"run 1"}) << "typed Return on 実行 runs the first choice";
}

TEST(Win32Dialog, RunStaysTheDefaultButtonWhereverTheFocusGoes) {
    auto ui = win32::make_win32_ui();
    RecordingActions actions;
    // Keeps only the button-type bits of the style, which tell a default push button from a plain
    // one.
    const auto kind = [](HWND b) { return GetWindowLongPtrW(b, GWL_STYLE) & BS_TYPEMASK; };
    drive_while([&] { ui->run_selection_dialog(actions); },
                [&] {
                    with_dialog([&](HWND d) {
                        // キャンセル comes twice, so the styles are checked after the focus leaves it
                        // and after it comes back; a failed tab_to ends the walk.
                        for (const wchar_t* focus : {L"キャンセル", L"全シート更新", L"実行", L"キャンセル"}) {
                            if (!tab_to(d, focus)) break;
                            HWND run = button(d, L"実行"), cancel = button(d, L"キャンセル");
                            // The window sets the styles back just after the focus moves.
                            for (int i = 0; i < 200 && (kind(cancel) != BS_PUSHBUTTON || kind(run) != BS_DEFPUSHBUTTON); ++i)
                                Sleep(10);
                            EXPECT_EQ(kind(run), BS_DEFPUSHBUTTON) << "focus on " << win::to_utf8(focus);
                            EXPECT_EQ(kind(cancel), BS_PUSHBUTTON) << "focus on " << win::to_utf8(focus);
                        }
                        // Typed while キャンセル has the focus, yet it runs choice 1, since 実行 stays
                        // the default.
                        type_key(VK_RETURN);
                    });
                });
    EXPECT_EQ(actions.calls, std::vector<std::string>{"run 1"}) << "typed Return on the focused キャンセル runs";
}

TEST(Win32Dialog, LaidOutByItsPaddingsAndCentred) {
    auto ui = win32::make_win32_ui();
    RecordingActions actions;
    RECT client{}, frame{}, label{}, first_radio{}, last_radio{}, run{}, cancel{};
    drive_while([&] { ui->run_selection_dialog(actions); },
                [&] {
                    with_dialog([&](HWND d) {
                        GetClientRect(d, &client);
                        GetWindowRect(d, &frame);
                        HWND text = FindWindowExW(d, nullptr, L"Static", nullptr);
                        label = rect_in(text, d);
                        first_radio = rect_in(button(d, L"全シート更新"), d);
                        last_radio = rect_in(button(d, L"売りウォッチ"), d);
                        run = rect_in(button(d, L"実行"), d);
                        cancel = rect_in(button(d, L"キャンセル"), d);
                        // Closed once the rectangles are taken; the geometry is checked after the
                        // dialog is gone.
                        PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
                    });
                });
    EXPECT_EQ(client.right, 300);
    // No empty band: the window ends the row's padding under the buttons.
    EXPECT_EQ(client.bottom, run.bottom + 20);
    // The frame's corner must equal what layout::centred gives for the screen and a window of 300
    // × the measured client height.
    const auto g = layout::centred(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 300, client.bottom);
    EXPECT_EQ(frame.left, g.x);
    EXPECT_EQ(frame.top, g.y);
    EXPECT_EQ(label.top, 10);
    // Equal margins make left + right equal the width; 1 pixel is allowed for an odd leftover.
    EXPECT_NEAR(label.left + label.right, 300, 1) << "the label is centred";
    EXPECT_EQ(first_radio.top, label.bottom + 10);
    // The radios span 80 to 220, so they sit centred: 80 + 220 = 300.
    EXPECT_EQ(first_radio.left, 80);
    EXPECT_EQ(first_radio.right, 220);
    EXPECT_EQ(last_radio.left, 80);
    EXPECT_EQ(run.top, last_radio.bottom + 20);
    EXPECT_EQ(cancel.top, run.top);
    EXPECT_EQ(run.right - run.left, cancel.right - cancel.left);
    EXPECT_EQ(cancel.left - run.right, 40) << "20 pixels either side of each button";
    // With buttons 80 wide, say, the row is 20+80+40+80+20 = 240, centred from 30: run spans 50 to
    // 130 and cancel 170 to 250, and (50 − 20) + (250 + 20) = 300.
    EXPECT_EQ((run.left - 20) + (cancel.right + 20), 300) << "the button row is centred";
}

// Moved to a monitor of 144 DPI (Windows sends WM_DPICHANGED with the new DPI and the
// place it suggests): laid out again at 150 %, there, the choice and the focus kept.
TEST(Win32Dialog, FollowsAMoveToAMonitorOfAnotherDpi) {
    auto ui = win32::make_win32_ui();
    RecordingActions actions;
    RECT client_before{}, client{}, frame{}, run_before{}, run{}, cancel{}, last_radio{};
    RECT suggested{};
    bool second_checked = false;
    HWND focused_after = nullptr, cancel_button = nullptr;
    drive_while([&] { ui->run_selection_dialog(actions); },
                [&] {
                    with_dialog([&](HWND d) {
                        GetClientRect(d, &client_before);
                        run_before = rect_in(button(d, L"実行"), d);
                        SendMessageW(button(d, L"保有株管理"), BM_CLICK, 0, 0);
                        // Moves the focus to キャンセル so that it can be seen kept after the move.
                        tab_to(d, L"キャンセル");
                        GetWindowRect(d, &frame);
                        // The suggested rectangle is moved 10 pixels and grown to 3/2 of the
                        // frame, the ratio of 144 to 96 DPI.
                        suggested = RECT{frame.left + 10, frame.top + 10, frame.left + 10 + (frame.right - frame.left) * 3 / 2,
                                         frame.top + 10 + (frame.bottom - frame.top) * 3 / 2};
                        // WM_DPICHANGED carries the new DPI in both words of wParam and the
                        // suggested rectangle in lParam; SendMessageW returns only after the
                        // window has handled it, so the reads below see the new layout.
                        SendMessageW(d, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
                        GetClientRect(d, &client);
                        GetWindowRect(d, &frame);
                        run = rect_in(button(d, L"実行"), d);
                        cancel_button = button(d, L"キャンセル");
                        cancel = rect_in(cancel_button, d);
                        last_radio = rect_in(button(d, L"売りウォッチ"), d);
                        second_checked = SendMessageW(button(d, L"保有株管理"), BM_GETCHECK, 0, 0) == BST_CHECKED;
                        focused_after = focus_of(d);
                        PostMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0);
                    });
                });
    // Each length scales by 144/96: 300 × 1.5 = 450.
    EXPECT_EQ(client.right, 450) << "300 at 96 DPI";
    EXPECT_EQ(client.bottom, run.bottom + 30) << "the row's padding, 20 at 96 DPI, and no band";
    // The height must be at least 1.5 times the old one, less 4 pixels for rounding.
    EXPECT_GE(client.bottom * 2, client_before.bottom * 3 - 8) << "the content grew with the scale";
    EXPECT_EQ(frame.left, suggested.left);
    EXPECT_EQ(frame.top, suggested.top);
    EXPECT_EQ(last_radio.left, 120) << "80 at 96 DPI";
    EXPECT_EQ(cancel.left - run.right, 60) << "20 either side of each button at 96 DPI";
    // The button height must grow at least 1.5 times, less 2 pixels.
    EXPECT_GE((run.bottom - run.top) * 2, (run_before.bottom - run_before.top) * 3 - 4);
    EXPECT_TRUE(second_checked) << "the choice made before the move";
    EXPECT_EQ(focused_after, cancel_button) << "the focus where it was";
}

// At 96 DPI the client is 260 × 80, with its one label inside a band from 20 to 60.
TEST(Win32Windows, TheUpdatingWindowIsShownCentredWithItsTwoLines) {
    auto ui = win32::make_win32_ui();
    auto updating = ui->show_updating_window();
    HWND hwnd = FindWindowW(nullptr, L"更新中");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    RECT client{}, frame{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &frame);
    EXPECT_EQ(client.right, 260);
    EXPECT_EQ(client.bottom, 80);
    const auto g = layout::centred(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 260, 80);
    EXPECT_EQ(frame.left, g.x);
    EXPECT_EQ(frame.top, g.y);
    // One static control holds both lines, split by a newline.
    const auto texts = static_texts(hwnd);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], L"株価を更新中です...\nしばらくお待ちください");
    const RECT label = rect_in(FindWindowExW(hwnd, nullptr, L"Static", nullptr), hwnd);
    EXPECT_NEAR(label.left + label.right, 260, 1) << "centred across";
    EXPECT_GE(label.top, 20);
    EXPECT_LE(label.bottom, 60);
    updating.reset();
    EXPECT_FALSE(IsWindow(hwnd)) << "destroyed with its owner object";
}

TEST(Win32Windows, TheUpdatingWindowFollowsAMoveToAMonitorOfAnotherDpi) {
    auto ui = win32::make_win32_ui();
    auto updating = ui->show_updating_window();
    HWND hwnd = FindWindowW(nullptr, L"更新中");
    ASSERT_NE(hwnd, nullptr);
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    // The suggested rectangle is 405 × 205, unlike the scaled size, so the checks below tell that
    // only its corner is taken and the size comes from the scale.
    RECT suggested{frame.left - 5, frame.top - 5, frame.left + 400, frame.top + 200};
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT client{};
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &frame);
    // 260 × 1.5 = 390 and 80 × 1.5 = 120.
    EXPECT_EQ(client.right, 390) << "260 at 96 DPI";
    EXPECT_EQ(client.bottom, 120) << "80 at 96 DPI";
    EXPECT_EQ(frame.left, suggested.left);
    EXPECT_EQ(frame.top, suggested.top);
    const auto texts = static_texts(hwnd);
    ASSERT_EQ(texts.size(), 1u) << "one label, laid out again";
    const RECT label = rect_in(FindWindowExW(hwnd, nullptr, L"Static", nullptr), hwnd);
    EXPECT_NEAR(label.left + label.right, 390, 1) << "centred across";
    // The band from 20 to 60 at 96 DPI becomes 30 to 90.
    EXPECT_GE(label.top, 30);
    EXPECT_LE(label.bottom, 90);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(FindWindowExW(hwnd, nullptr, L"Static", nullptr), WM_GETFONT, 0, 0));
    // Compared as handles, so ui_font must hand back the same font object for 144 each time.
    EXPECT_EQ(font, win32::ui_font(144)) << "the font of 144 DPI";
}

// The program's icon, large and small, on the windows' class (the exe's own resource 1).
TEST(Win32Windows, TheWindowsCarryTheProgramsIcon) {
    auto ui = win32::make_win32_ui();
    auto updating = ui->show_updating_window();
    HWND hwnd = FindWindowW(nullptr, L"更新中");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_NE(GetClassLongPtrW(hwnd, GCLP_HICON), 0);
    EXPECT_NE(GetClassLongPtrW(hwnd, GCLP_HICONSM), 0);
}

TEST(Win32Windows, BoxesShowOverAHiddenTopmostOwnerThatIsDestroyedAfter) {
    struct BoxCase {
        const char* name;
        std::function<void(UserInterface&)> show;
        std::wstring title;
        std::wstring text;
    };
    // Each case names the call, the title its box must have and one static text it must show; the
    // fatal report takes its title from the string given to make_win32_ui.
    const BoxCase cases[] = {
        {"information", [](UserInterface& ui) { ui.show_information("確認", "終了しました"); }, L"確認", L"終了しました"},
        {"error", [](UserInterface& ui) { ui.show_error("エラー", "処理中にエラーが発生しました:\nno sheet"); }, L"エラー",
         L"処理中にエラーが発生しました:\nno sheet"},
        {"fatal report", [](UserInterface& ui) { ui.report_fatal("Excel が見つかりません"); }, L"Tarnivex 9.8.7",
         L"Excel が見つかりません"},
    };
    auto ui = win32::make_win32_ui("Tarnivex 9.8.7");
    for (const auto& c : cases) {
        std::vector<std::wstring> texts;
        HWND owner = nullptr;
        LONG_PTR owner_ex_style = 0;
        bool owner_visible = true;
        RECT owner_rect{};
        // The box opens on the monitor that shows the window in front (the spreadsheet's):
        // its owner lies at that monitor's centre.
        MONITORINFO front{};
        front.cbSize = sizeof front;
        // Taken before the box shows, from whatever window is in front then; with none, the
        // primary monitor.
        GetMonitorInfoW(MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTOPRIMARY), &front);
        drive_while([&] { c.show(*ui); },
                    [&] {
                        HWND box = wait_for_window(L"#32770", c.title);
                        // A box that never shows ends this step with a failure, and owner stays
                        // null, which the ASSERT below then stops on.
                        if (!box) return ADD_FAILURE() << c.name << ": no box titled as given";
                        texts = static_texts(box);
                        // Everything about the owner is read while the box is open, since it is
                        // destroyed when the box closes.
                        owner = GetWindow(box, GW_OWNER);
                        owner_ex_style = GetWindowLongPtrW(owner, GWL_EXSTYLE);
                        owner_visible = IsWindowVisible(owner);
                        GetWindowRect(owner, &owner_rect);
                        // IDOK closes the box, which lets the call in c.show return.
                        PostMessageW(box, WM_COMMAND, IDOK, 0);
                    });
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.text), texts.end()) << c.name;
        ASSERT_NE(owner, nullptr) << c.name;
        EXPECT_TRUE(owner_ex_style & WS_EX_TOPMOST) << c.name;
        EXPECT_FALSE(owner_visible) << c.name;
        // The owner's top-left corner is the monitor's centre by integer halving; a monitor from 0
        // to 1920 gives 960.
        EXPECT_EQ(owner_rect.left, (front.rcMonitor.left + front.rcMonitor.right) / 2) << c.name;
        EXPECT_EQ(owner_rect.top, (front.rcMonitor.top + front.rcMonitor.bottom) / 2) << c.name;
        EXPECT_FALSE(IsWindow(owner)) << c.name << ": the owner is destroyed once the box is closed";
    }
}

// Draws one character in the windows' font; a font without the glyph and with no link
// to one that has it draws the same box as a character no font has.
std::vector<DWORD> drawn(wchar_t c, HFONT font) {
    // Draws into a 48 × 48 memory bitmap, black on white at (4, 4), and returns every pixel row by
    // row, so two drawings compare whole.
    constexpr int kSide = 48;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kSide, kSide);
    // The screen's DC is needed only to make a compatible DC and bitmap, so it is released at
    // once.
    ReleaseDC(nullptr, screen);
    HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
    HGDIOBJ old_font = SelectObject(dc, font);
    RECT all{0, 0, kSide, kSide};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 4, 4, &c, 1);
    std::vector<DWORD> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) pixels.push_back(GetPixel(dc, x, y));
    // The originals are selected back before the bitmap and DC are deleted; the font belongs to
    // the caller and is left alone.
    SelectObject(dc, old_font);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return pixels;
}

// The windows' texts are drawn in the message font, their titles in the caption font (bold).
TEST(Win32Windows, JapaneseGlyphsAreDrawnNotBoxes) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    HFONT caption = CreateFontIndirectW(&metrics.lfCaptionFont);
    const std::pair<const char*, HFONT> fonts[] = {{"message font", win32::ui_font()}, {"caption font", caption}};
    for (const auto& [name, font] : fonts) {
        // U+E000, a private-use character, gives the picture of a glyph no font has.
        const auto missing = drawn(L'\xE000', font);
        const auto blank = std::vector<DWORD>(missing.size(), RGB(255, 255, 255));
        for (wchar_t c : std::wstring(L"更新選択実行キャンセル株価確認")) {
            const auto glyph = drawn(c, font);
            // Each character must draw something, and something other than that box.
            EXPECT_TRUE(glyph != blank) << name << ": nothing drawn for U+" << std::hex << static_cast<int>(c);
            EXPECT_TRUE(glyph != missing) << name << ": the missing-glyph box for U+" << std::hex << static_cast<int>(c);
        }
        // Two different characters must also differ, so a font that draws one shape for all fails.
        EXPECT_TRUE(drawn(L'更', font) != drawn(L'新', font)) << name << ": different characters, different glyphs";
    }
    // Only the caption font is made here, so only it is deleted.
    DeleteObject(caption);
}
