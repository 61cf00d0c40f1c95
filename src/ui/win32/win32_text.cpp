/*
 * Supplies the Win32 windows with DPI-aware measures and shared plumbing: a window's DPI, scaling
 * of 96-DPI pixel values, the message font for each DPI, text measurement, window-class
 * registration, and creating, sizing and placing top-level windows and their controls. The
 * per-monitor DPI functions are looked up at run time, and each has a fallback to the system DPI.
 * One window style is used both to create windows and to compute their frames, so the client sizes
 * handed to place_window come out as given. Fonts and registered class names live in process-wide
 * caches guarded by mutexes. A failed registration or creation throws Error carrying the system
 * message.
 */
#include "ui/win32/win32_text.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "common/described.hpp"
#include "common/error.hpp"
#include "ui/messages.hpp"
#include "common/windows/com.hpp"
#include "ui/layout.hpp"

namespace tarnivex::win32 {

namespace {

// Caption, system menu and minimize box, but no sizing border or maximize box, so a window keeps
// the size it is given. frame_size must use the same style that creates the window.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The per-monitor functions of Windows 10 1607 and later, looked up so the program still
// starts where they are missing (it then lays out at the system's DPI).
template <typename F>
F user32_function(const char* name) {
    // GetModuleHandleW does not load the DLL; a null module or a missing export both yield
    // nullptr, which callers treat as "not available".
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

int system_dpi() {
    // Read once from the screen DC's vertical logical pixels; a result of zero or less falls back
    // to 96, the base that all scaled values assume.
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int d = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return d > 0 ? d : 96;
    }();
    return dpi;
}

// The outer size of a window whose client area is width x height at `dpi`.
SIZE frame_size(int width, int height, int dpi) {
    using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = user32_function<AdjustForDpi>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, width, height};
    // When the per-DPI function is absent or fails, the frame is computed for the system's DPI
    // instead of `dpi`.
    if (!adjust || !adjust(&frame, kWindowStyle, FALSE, 0, static_cast<UINT>(dpi))) AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

RECT monitor_rect(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // If the monitor's information cannot be read, the primary screen's size from (0,0) is used.
    if (!GetMonitorInfoW(monitor, &info)) return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return info.rcMonitor;
}

}  // namespace

int window_dpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto get = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
    // GetDpiForWindow returns 0 for an invalid window; that case and a missing function both fall
    // back to the system DPI.
    const int dpi = get ? static_cast<int>(get(hwnd)) : 0;
    return dpi > 0 ? dpi : system_dpi();
}

// MulDiv rounds to the nearest integer: 10 px gives 15 at 144 DPI and 13 (from 12.5) at 120 DPI.
int scaled(int pixels, int dpi) { return MulDiv(pixels, dpi, 96); }

HFONT ui_font(int dpi) {
    // One font is created per DPI and never deleted, so the handles stay valid for controls that
    // keep using them; the mutex lets any thread ask for a font.
    static std::mutex lock;
    static std::map<int, HFONT> fonts;
    std::lock_guard<std::mutex> guard(lock);
    if (const auto found = fonts.find(dpi); found != fonts.end()) return found->second;
    using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto metrics_for_dpi = user32_function<ForDpi>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!metrics_for_dpi ||
        !metrics_for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi))) {
        // The system's metrics are for its own DPI.
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        // The height is scaled in proportion, keeping its sign: -12 at a system DPI of 96 becomes
        // -18 for 144.
        metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, system_dpi());
    }
    HFONT f = CreateFontIndirectW(&metrics.lfMessageFont);
    // The stock font is the fallback, so a usable handle is always returned and cached.
    if (!f) f = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    fonts.emplace(dpi, f);
    return f;
}

HFONT ui_font() { return ui_font(system_dpi()); }

SIZE text_size(const std::wstring& text, int dpi) {
    HDC dc = GetDC(nullptr);
    // Measures with the font for that DPI on the screen DC; DT_CALCRECT only computes the
    // rectangle and draws nothing, and DT_NOPREFIX makes "&" count as an ordinary character.
    HGDIOBJ old = SelectObject(dc, ui_font(dpi));
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_NOPREFIX);
    // The previous font is selected back before the DC is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

const wchar_t* window_class(const wchar_t* name, WNDPROC proc) {
    static std::mutex lock;
    static std::set<std::wstring> registered;
    std::lock_guard<std::mutex> guard(lock);
    // The insert succeeds only the first time a name is seen, so each class is registered once per
    // process; a later call with the same name keeps the first window procedure.
    if (registered.insert(name).second) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // The program's icon (resource 1), large for Alt+Tab, small for the title bar.
        wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        wc.hIconSm = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        // Windows' convention for using a system colour as a class brush is the colour index plus
        // one.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = name;
        if (!RegisterClassExW(&wc)) {
            // Forgetting the name lets a later call try the registration again.
            registered.erase(name);
            throw Error(with_detail(messages::kWindowFailed, "window class: " + win::system_message(GetLastError())));
        }
    }
    return name;
}

HWND make_centred_window(const wchar_t* window_class, const std::wstring& title, int width, int height,
                         void* create_param) {
    // Made first at the centre of that monitor, so that Windows gives it the monitor's DPI.
    const HMONITOR monitor = MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTOPRIMARY);
    const RECT area = monitor_rect(monitor);
    // Created 1x1 at the centre point and not visible, because the style lacks WS_VISIBLE;
    // create_param arrives as lpCreateParams in WM_NCCREATE.
    HWND hwnd = CreateWindowExW(0, window_class, title.c_str(), kWindowStyle, (area.left + area.right) / 2,
                                (area.top + area.bottom) / 2, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr),
                                create_param);
    if (!hwnd) throw Error(with_detail(messages::kWindowFailed, "a window: " + win::system_message(GetLastError())));
    const int dpi = window_dpi(hwnd);
    // `width` and `height` are 96-DPI client sizes, scaled to the DPI the window received;
    // place_window then centres it on the monitor it is now on.
    place_window(hwnd, scaled(width, dpi), scaled(height, dpi));
    return hwnd;
}

POINT front_monitor_centre() {
    // Chooses the monitor the same way as make_centred_window.
    const RECT area = monitor_rect(MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTOPRIMARY));
    return POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
}

// `width` and `height` are client pixels at the window's DPI. With `at`, the frame's top-left goes
// to that point; otherwise layout::centred places it by the client size within the monitor's full
// rectangle.
void place_window(HWND hwnd, int width, int height, const POINT* at) {
    const SIZE frame = frame_size(width, height, window_dpi(hwnd));
    POINT where{};
    if (at != nullptr) {
        where = *at;
    } else {
        const RECT area = monitor_rect(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY));
        const layout::Geometry g = layout::centred(area.right - area.left, area.bottom - area.top, width, height);
        where = POINT{area.left + g.x, area.top + g.y};
    }
    // SWP_NOZORDER and SWP_NOACTIVATE change only position and size, leaving stacking order and
    // activation as they are.
    SetWindowPos(hwnd, nullptr, where.x, where.y, frame.cx, frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each pass destroys the current first child, so the loop ends when no child is left.
void destroy_children(HWND parent) {
    while (HWND child = GetWindow(parent, GW_CHILD)) DestroyWindow(child);
}

HWND make_child(HWND parent, const wchar_t* control_class, const std::wstring& text, DWORD style, int id, RECT where,
                int dpi) {
    // WS_CHILD and WS_VISIBLE are always added. For a child window the HMENU argument is its
    // control id, which is what GetDlgItem and WM_COMMAND use.
    HWND child = CreateWindowExW(0, control_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, where.left, where.top,
                                 where.right - where.left, where.bottom - where.top, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (!child) throw Error(with_detail(messages::kWindowFailed, "control: " + win::system_message(GetLastError())));
    // FALSE skips an immediate redraw; the cached font outlives the control, which does not own
    // it.
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font(dpi)), FALSE);
    return child;
}

}  // namespace tarnivex::win32
