#include "ui/win32/selection_dialog.hpp"

#include <algorithm>

#include "common/windows/utf16.hpp"
#include "ui/layout.hpp"
#include "ui/win32/win32_text.hpp"

namespace tarnivex::win32 {

namespace {

constexpr int kFirstRadioId = 100;

enum class Outcome { closed, run, cancel };

struct DialogState {
    HWND hwnd = nullptr;
    HWND run_button = nullptr;
    HWND cancel_button = nullptr;
    HWND focus = nullptr;  // the control that had the keyboard when the window lost it
    bool destroyed = false;
    Outcome outcome = Outcome::closed;
    int choice = layout::kInitialChoice;
};

int checked_choice(HWND hwnd) {
    for (const auto& c : layout::kChoices) {
        if (IsDlgButtonChecked(hwnd, kFirstRadioId + c.value) == BST_CHECKED) return c.value;
    }
    return layout::kInitialChoice;
}

void rebuild_for_dpi(DialogState& s, int dpi, const RECT& suggested);

LRESULT CALLBACK dialog_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    }
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case DM_GETDEFID: return MAKELRESULT(IDOK, DC_HASDEFID);
        case WM_COMMAND:
            if (state && HIWORD(wp) == BN_CLICKED && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
                // The choice is read as the window goes, and kept after it is gone.
                state->choice = checked_choice(hwnd);
                state->outcome = LOWORD(wp) == IDOK ? Outcome::run : Outcome::cancel;
                DestroyWindow(hwnd);
                return 0;
            }
            break;
        case WM_DESTROY:
            if (state) state->destroyed = true;
            // Wakes the loop, which may be waiting for a posted message while a sent one
            // (another thread's click) destroyed the window.
            PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
            return 0;
        case WM_DPICHANGED:
            if (state) rebuild_for_dpi(*state, HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
            return 0;
        case WM_SETFOCUS:
            // Activation gives the focus to the window itself; it belongs to a control.
            if (state) SetFocus(state->focus && IsChild(hwnd, state->focus) ? state->focus : state->run_button);
            return 0;
        case WM_ACTIVATE:
            if (state && LOWORD(wp) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus && IsChild(hwnd, focus)) state->focus = focus;
            }
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The controls top to bottom, laid out as the window's design gives them, in pixels at
// 96 DPI scaled to `dpi`, the choice `checked`. The window ends the button row's padding
// below the buttons (no empty band), centred on its monitor or with its frame at `at`.
void build(DialogState& s, int dpi, int checked, const POINT* at) {
    const auto px = [dpi](int pixels) { return scaled(pixels, dpi); };
    const int width = px(layout::kDialogWidth);
    int y = 0;

    const std::wstring label = win::to_utf16(layout::kDialogLabel);
    const SIZE label_size = text_size(label, dpi);
    y += px(layout::kDialogLabelPadY);
    make_child(s.hwnd, L"STATIC", label, SS_CENTER | SS_NOPREFIX, -1,
               RECT{(width - label_size.cx) / 2, y, (width + label_size.cx) / 2, y + label_size.cy}, dpi);
    y += label_size.cy + px(layout::kDialogLabelPadY);

    const int radio_height = text_size(L"保", dpi).cy + px(6);
    const int pad = px(layout::kRadioPadX);
    for (const auto& c : layout::kChoices) {
        const DWORD style = BS_AUTORADIOBUTTON | (c.value == layout::kChoices.front().value ? WS_GROUP | WS_TABSTOP : 0);
        make_child(s.hwnd, L"BUTTON", win::to_utf16(c.text), style, kFirstRadioId + c.value,
                   RECT{pad, y, width - pad, y + radio_height}, dpi);
        y += radio_height;
    }
    CheckRadioButton(s.hwnd, kFirstRadioId + layout::kChoices.front().value,
                     kFirstRadioId + layout::kChoices.back().value, kFirstRadioId + checked);

    // Buttons as wide as eight average characters, as a character-sized button is.
    const int button_width = text_size(L"0", dpi).cx * layout::kButtonWidthChars + px(12);
    const int button_height = text_size(L"実", dpi).cy + px(10);
    const int pad_x = px(layout::kButtonPadX);
    const int row_width = 2 * (pad_x + button_width + pad_x);
    const int row_left = (width - row_width) / 2;
    y += px(layout::kButtonRowPadY);
    s.run_button = make_child(s.hwnd, L"BUTTON", win::to_utf16(layout::kRunButton),
                              BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, IDOK,
                              RECT{row_left + pad_x, y, row_left + pad_x + button_width, y + button_height}, dpi);
    const int second = row_left + 3 * pad_x + button_width;
    s.cancel_button = make_child(s.hwnd, L"BUTTON", win::to_utf16(layout::kCancelButton), BS_PUSHBUTTON | WS_TABSTOP,
                                 IDCANCEL, RECT{second, y, second + button_width, y + button_height}, dpi);
    y += button_height + px(layout::kButtonRowPadY);
    place_window(s.hwnd, width, y, at);
}

// Moved to a monitor of another DPI: laid out again for it where Windows suggests, the
// choice and the focused control kept.
void rebuild_for_dpi(DialogState& s, int dpi, const RECT& suggested) {
    const int checked = checked_choice(s.hwnd);
    HWND focus = GetFocus();
    const int focused_id = focus && IsChild(s.hwnd, focus) ? GetDlgCtrlID(focus) : IDOK;
    s.focus = nullptr;
    destroy_children(s.hwnd);
    const POINT at{suggested.left, suggested.top};
    build(s, dpi, checked, &at);
    HWND again = GetDlgItem(s.hwnd, focused_id);
    if (GetActiveWindow() == s.hwnd) SetFocus(again ? again : s.run_button);
}

// Return anywhere in the window runs "実行": the dialog manager would press a focused
// push button instead, "キャンセル" too.
bool is_return_in(HWND dialog, const MSG& msg) {
    return msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && (msg.hwnd == dialog || IsChild(dialog, msg.hwnd));
}

// As the focus moves, the dialog manager draws a focused push button as the default one,
// and (Wine's) none when a radio button takes it; "実行" stays the default, as Return
// presses it.
void keep_run_default(const DialogState& s) {
    if (s.destroyed) return;
    const auto kind = [](HWND button) { return GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK; };
    if (kind(s.cancel_button) != BS_PUSHBUTTON) SendMessageW(s.cancel_button, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    if (kind(s.run_button) != BS_DEFPUSHBUTTON) SendMessageW(s.run_button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

}  // namespace

void run_selection_dialog(DialogActions& actions) {
    DialogState state;
    const wchar_t* cls = window_class(L"TarnivexSelection", dialog_proc);
    state.hwnd = make_centred_window(cls, win::to_utf16(layout::kDialogTitle), layout::kDialogWidth,
                                     layout::kDialogHeight, &state);
    try {
        build(state, window_dpi(state.hwnd), layout::kInitialChoice, nullptr);
    } catch (...) {
        DestroyWindow(state.hwnd);
        throw;
    }
    ShowWindow(state.hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(state.hwnd);
    SetFocus(state.run_button);

    // No WM_QUIT: it would end the message boxes shown after the dialog.
    MSG msg;
    while (!state.destroyed && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (is_return_in(state.hwnd, msg)) {
            SendMessageW(state.hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(state.run_button));
            continue;
        }
        if (!IsDialogMessageW(state.hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        keep_run_default(state);
    }
    if (!state.destroyed) DestroyWindow(state.hwnd);
    if (state.outcome == Outcome::run) actions.run_selected(state.choice);
    if (state.outcome == Outcome::cancel) actions.cancel();
}

}  // namespace tarnivex::win32
