// Whole runs of Tarnivex.exe against the automation double in this process, found the way
// Excel is found: with the ProgID "Excel.Application" pointing at Excel's CLSID (in the
// test's own Wine prefix) and the double registered in the Running Object Table under
// it, or, as an Excel that has not registered itself yet, only through its windows. This
// process serves the double, starts the exe with MY_NAME set, closes the boxes the exe
// shows (recording them), and checks the cells. A run that fails ends in the fatal report,
// an error box titled with the exe's version.
// usage: tarnivex_excel_server.exe SCENARIO PATH-TO-Tarnivex.exe VERSION   (TARNIVEX_TEST_STANDIN set)
//   registered      the double in the table: the watch sheet is refreshed
//   busy-then-free  the same, Excel rejecting its first calls as busy
//   stays-busy      Excel rejecting every call: the run fails once Excel's 30 s are spent
//   by-window       the double only behind its EXCEL7 window, not in the table
//   second-run      a second Tarnivex.exe started while the first waits for a busy Excel:
//                   it is refused at once; Excel is freed once it has ended, and the first
//                   refreshes the sheet
//   two-instances   two Excels: the first registered in the table with a copy of the
//                   workbook open, the second holding the workbook whose button was pressed
//                   (TARNIVEX_WORKBOOK), found only under its file moniker: that one is
//                   refreshed, the copy in the first is left untouched
//   foreground      the same two Excels, started by hand (no TARNIVEX_WORKBOOK): the second's
//                   XLMAIN is the foreground window and wins over the object table
//   session-end     the run ended from outside while the watch sheet's macro has switched
//                   calculation and events off and Excel is busy with a dialog: a sign-out
//                   (WM_QUERYENDSESSION refused, then WM_ENDSESSION), the session's end alone,
//                   Task Manager's end task (WM_CLOSE); each time Excel is as the user left it
//   busy-restore    Excel busy with a dialog for 34 s from the switching off: the run fails
//                   after its one 30 s budget, the restores included, and its box says what is
//                   still off; the note stays, and the next start, once the dialog is closed,
//                   puts the settings back and says so
//   ending-in-restore        the watch sheet's last macro fails and leaves a dialog open: the
//                   refresh is putting the settings back, waiting for Excel, when a sign-out,
//                   the session's end alone or an end task comes, and Excel is freed 1.5 s later:
//                   the ending puts them back, no note is left
//   ending-in-restore-busy   the same with Excel never freed: the process ends within Windows'
//                   few seconds, the note lists both settings, and the next start puts them
//                   back and says so
//   at-once         the service answering after 3 s (within the cookie host's own 5 s): a
//                   window is on screen before the rate
//   elevated        an Excel whose process cannot be opened and whose windows do not answer
//                   (run as administrator): the box says so
#include <windows.h>

#include <aclapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/described.hpp"
#include "common/windows/busy_retry.hpp"
#include "common/windows/com.hpp"
#include "common/windows/utf16.hpp"
#include "box_language.hpp"
#include "dispatch_object.hpp"
#include "excel_double.hpp"
#include "launcher/messages.hpp"
#include "market/winhttp/winhttp_transport.hpp"
#include "ui/layout.hpp"
#include "ui/messages.hpp"
#include "updaters/keep_settings.hpp"
#include "window_driver.hpp"
#include "workbook/messages.hpp"

using namespace tarnivex;
namespace dbl = tarnivex::excel_double;

namespace {

constexpr const wchar_t* kProgIdKey = L"Excel.Application\\CLSID";
constexpr const char* kBusy = messages::kExcelBusy;
constexpr const char* kAlreadyRunning = messages::kAlreadyRunning;

int failures = 0;
std::wstring fatal_title;  // "Tarnivex" and the version

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

// The note of the settings a run switched off, where Tarnivex.exe keeps it: beside the kept
// answers in the prefix's local application data.
std::wstring note_path() {
    PWSTR local = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)) && local)
        path = std::wstring(local) + L"\\Tarnivex\\settings-note.json";
    if (local) CoTaskMemFree(local);
    return path;
}

// What the note lists; empty when there is none.
std::vector<SettingsNote> noted() {
    HANDLE file = CreateFileW(note_path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text(65536, '\0');
    DWORD got = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    CloseHandle(file);
    text.resize(got);
    return notes_from_text(text);
}

void clear_note() { DeleteFileW(note_path().c_str()); }

std::shared_ptr<dbl::WorkbookModel> velmora() {
    auto wb = std::make_shared<dbl::WorkbookModel>();
    for (const wchar_t* name : {L"取引履歴", L"保有株管理", L"損益管理", L"買いウォッチ", L"売りウォッチ", L"資産推移", L"個別株推移"})
        wb->sheets.push_back(dbl::SheetModel{name, {}});
    wb->active = 3;
    auto& watch = wb->sheets[3];
    watch.set(2, 1, dbl::Cell::of_number(150.0));
    watch.set(5, 1, dbl::Cell::of_text(L"AAPL"));
    watch.set(6, 1, dbl::Cell::of_text(L"msft"));
    watch.set(7, 1, dbl::Cell::of_text(L"NOSUCH"));
    watch.set(5, 3, dbl::Cell::of_currency(240.5));
    watch.set(7, 3, dbl::Cell::of_number(12.0));
    for (const wchar_t* m : {L"vq買いイベント停止", L"vq買いイベント再開"}) wb->macros[m] = [](dbl::WorkbookModel&) {};
    return wb;
}

std::wstring windows_path(std::string unix_path) {
    if (!unix_path.empty() && unix_path.front() == '/') {
        for (char& c : unix_path) c = c == '/' ? '\\' : c;
        unix_path = "Z:" + unix_path;
    }
    return win::to_utf16(unix_path);
}

struct Run {
    DWORD exit_code = 259;
    ULONGLONG took_ms = 0;
    ULONGLONG ended_tick = 0;  // GetTickCount64() when it was seen to have ended
    std::vector<std::pair<std::wstring, std::wstring>> boxes;  // title, message
};

// One started Tarnivex.exe and what it showed.
struct Started {
    PROCESS_INFORMATION process{};
    ULONGLONG started = 0;
    Run run;
    bool ended = false;
};

bool start_tarnivex(const std::string& exe, Started& s) {
    std::wstring command = L"\"" + windows_path(exe) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    s.started = GetTickCount64();
    return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &s.process);
}

// Records and closes the boxes of that process that show.
void close_boxes(Started& s) {
    HWND box = nullptr;
    while ((box = FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr) {
        DWORD pid = 0;
        GetWindowThreadProcessId(box, &pid);
        if (pid != s.process.dwProcessId || !IsWindowVisible(box)) continue;
        const auto texts = testing::static_texts(box);
        s.run.boxes.emplace_back(testing::window_text(box), texts.empty() ? L"" : texts.back());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        Sleep(100);
    }
}

// Notes the end of a process that has ended.
void note_end(Started& s) {
    if (s.ended || WaitForSingleObject(s.process.hProcess, 0) != WAIT_OBJECT_0) return;
    s.ended = true;
    s.run.ended_tick = GetTickCount64();
    s.run.took_ms = s.run.ended_tick - s.started;
    GetExitCodeProcess(s.process.hProcess, &s.run.exit_code);
}

void finish(Started& s) {
    if (!s.ended) {
        check(false, "Tarnivex.exe ends");
        TerminateProcess(s.process.hProcess, 1);
        note_end(s);
    }
    CloseHandle(s.process.hThread);
    CloseHandle(s.process.hProcess);
    for (const auto& [title, text] : s.run.boxes) {
        std::printf("box %s: %s\n", win::to_utf8(title).c_str(), win::to_utf8(text).c_str());
        // Every box a user meets speaks Japanese before its technical detail.
        const std::string english = testing::english_outside_detail(win::to_utf8(text));
        check(english.empty(), "the box " + win::to_utf8(title) + " is Japanese before its detail" +
                                   (english.empty() ? std::string() : " (English: \"" + english + "\")"));
    }
}

// Starts the exe and serves the double's calls (they arrive as messages of this
// apartment) and closes the exe's boxes as they come, until it exits. With `second` given,
// a second exe is started once Excel has turned a call of the first away, and Excel is
// freed once the second has ended.
Run run_tarnivex(const std::string& exe, dbl::ExcelModel& model, Run* second = nullptr,
                 const std::function<void(Started&)>& during = nullptr) {
    SetEnvironmentVariableW(L"MY_NAME", L"買いウォッチ");
    SetEnvironmentVariableW(L"TARNIVEX_MARKET_URL", win::to_utf16(std::getenv("TARNIVEX_TEST_STANDIN")).c_str());
    // Every run asks the stand-in as a first run does: nothing kept between the runs.
    SetEnvironmentVariableW(L"TARNIVEX_CACHE", L"0");
    Started first, other;
    bool other_started = false;
    if (!start_tarnivex(exe, first)) {
        check(false, "Tarnivex.exe starts");
        return first.run;
    }
    for (DWORD waited = 0; waited < 90000 && !(first.ended && (!other_started || other.ended));) {
        const DWORD r = MsgWaitForMultipleObjects(1, &first.process.hProcess, FALSE, 100, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (r == WAIT_TIMEOUT) waited += 100;
        if (second && !other_started && model.rejected >= 1) {
            other_started = start_tarnivex(exe, other);
            check(other_started, "the second Tarnivex.exe starts");
            if (!other_started) model.rejections.clear();
        }
        close_boxes(first);
        if (during && !first.ended) during(first);
        note_end(first);
        if (other_started && !other.ended) {
            close_boxes(other);
            note_end(other);
            if (other.ended) model.rejections.clear();
        }
        if (first.ended && !other_started) break;
    }
    finish(first);
    if (other_started) {
        finish(other);
        *second = other.run;
    }
    return first.run;
}

// "Excel.Application" names Excel's CLSID in the test's own prefix, as Office installs it.
void register_prog_id() {
    HKEY key = nullptr;
    wchar_t clsid[64] = {};
    StringFromGUID2(dbl::kExcelApplicationClsid, clsid, 64);
    RegCreateKeyExW(HKEY_CLASSES_ROOT, kProgIdKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid), (lstrlenW(clsid) + 1) * sizeof(wchar_t));
    RegCloseKey(key);
}

// The top-level window of that class the process shows, visible; nullptr when none.
HWND window_of(const Started& s, const wchar_t* window_class) {
    for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, window_class, nullptr)) != nullptr;) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == s.process.dwProcessId && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

// The watch sheet's macro switching calculation and events off for the application, as
// the workbook's do, after which Excel becomes busy as `busy` says.
// `for_ms` not 0: the dialog is closed that long after the switching off.
void switch_off_then(dbl::ExcelModel& model, dbl::Rejection busy, DWORD for_ms = 0) {
    dbl::ExcelModel* m = &model;
    model.active_workbook->macros[L"vq買いイベント停止"] = [m, busy, for_ms](dbl::WorkbookModel&) {
        m->calculation = dbl::kCalculationManual;
        m->events = false;
        dbl::Rejection now = busy;
        if (for_ms) now.until_tick = GetTickCount64() + for_ms;
        m->rejections.push_back(now);
    };
}

// The stand-in's answers held this long from now on.
void set_latency(int ms) {
    auto control = winhttp::make_winhttp_transport();
    control->get({std::string(std::getenv("TARNIVEX_TEST_STANDIN")) + "/__control/latency?ms=" + std::to_string(ms), {}});
}

// Nobody may open this process to read it, as a program not run as administrator may not
// open an Excel that is; true when the system then refuses it.
bool refuse_opening_this_process() {
    ACL empty{};
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return false;
    if (SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        nullptr, nullptr, &empty, nullptr) != ERROR_SUCCESS)
        return false;
    HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId());
    if (self) CloseHandle(self);
    return self == nullptr && GetLastError() == ERROR_ACCESS_DENIED;
}

void check_as_the_user_left_it(const dbl::ExcelModel& model, const std::string& when) {
    check(model.calculation == dbl::kCalculationAutomatic, when + ": calculation is automatic again");
    check(model.events, when + ": events are on again");
}

// Ends a run from outside, as Windows does, while Excel is busy with a dialog: in the middle
// of the refresh (after the watch sheet's first macro switched calculation and events off), or
// while the refresh puts them back after its last macro failed and left a dialog open. The
// user closes the dialog a moment later, or never.
struct Ending {
    const char* name;
    std::vector<std::pair<UINT, WPARAM>> messages;  // sent in order to the updating window
};

// The run that follows an ending: Excel free again. When the ending left settings off, this
// start puts them back and its 確認 box says so after 終了しました.
void start_after(const std::string& exe, const std::shared_ptr<dbl::ExcelModel>& model, bool repairs,
                 const std::string& when) {
    model->rejections.clear();
    model->active_workbook = velmora();
    const Run next = run_tarnivex(exe, *model);
    check(next.exit_code == 0, when + ", the next start: exits with 0 (got " + std::to_string(next.exit_code) + ")");
    const std::string told = next.boxes.size() == 1 ? win::to_utf8(next.boxes[0].second) : std::string();
    const std::string repaired = fill(messages::kSettingsRepaired, {std::string(messages::kSettingCalculation) +
                                                                    messages::kSettingsJoin + messages::kSettingEvents});
    check(next.boxes.size() == 1 && told.rfind(messages::kFinished, 0) == 0 &&
              (told.find(repaired) != std::string::npos) == repairs,
          when + ", the next start: its 確認 box " + (repairs ? "says the settings were put back" : "tells of no repair") +
              ": " + told);
    check_as_the_user_left_it(*model, when + ", after the next start");
    check(noted().empty(), when + ", after the next start: no note is left");
}

void end_from_outside(const std::string& exe, const Ending& ending, bool in_restore, bool freed) {
    auto model = std::make_shared<dbl::ExcelModel>();
    model->active_workbook = velmora();
    auto app = dbl::make_application(model);
    auto filter = dbl::make_busy_filter(model);
    CoRegisterMessageFilter(filter.get(), nullptr);
    DWORD cookie = 0;
    RegisterActiveObject(app.get(), dbl::kExcelApplicationClsid, ACTIVEOBJECT_STRONG, &cookie);
    clear_note();
    const dbl::Rejection dialog{L"", false, dbl::Rejection::kForever, RPC_E_CALL_REJECTED};
    if (in_restore) {
        // The switching off goes as usual; the last macro fails with a VBA error whose dialog
        // stays open, so the refresh's puts that restore are turned away.
        dbl::ExcelModel* m = model.get();
        model->active_workbook->macros[L"vq買いイベント停止"] = [m](dbl::WorkbookModel&) {
            m->calculation = dbl::kCalculationManual;
            m->events = false;
        };
        model->active_workbook->macros[L"vq買いイベント再開"] = [m, dialog](dbl::WorkbookModel&) {
            m->rejections.push_back(dialog);
            throw dbl::Fault{static_cast<SCODE>(0x800A000D), L"実行時エラー '13': 型が一致しません。"};
        };
    } else {
        switch_off_then(*model, dialog);
    }

    std::thread sender;
    std::atomic<bool> sent{false};
    std::atomic<LRESULT> first_answer{-1};
    std::atomic<BOOL> first_answered{FALSE};
    ULONGLONG sent_at = 0;
    const Run run = run_tarnivex(exe, *model, nullptr, [&](Started& s) {
        if (!sender.joinable() && model->rejected >= 1) {
            HWND updating = window_of(s, L"TarnivexUpdating");
            if (!updating) return;
            // What Windows shows for the program meanwhile, where Windows can tell it (Wine
            // has no ShutdownBlockReasonQuery).
            using Query = BOOL(WINAPI*)(HWND, LPWSTR, DWORD*);
            if (auto query = reinterpret_cast<Query>(
                    reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonQuery")))) {
                wchar_t reason[128] = {};
                DWORD size = 128;
                check(query(updating, reason, &size) && win::to_utf8(reason) == messages::kShutdownReason,
                      "Windows shows the reason 株価を更新中です");
            }
            sent_at = GetTickCount64();
            sender = std::thread([&, updating] {
                bool first = true;
                for (const auto& [message, wp] : ending.messages) {
                    DWORD_PTR answer = 0;
                    const LRESULT ok = SendMessageTimeoutW(updating, message, wp, ENDSESSION_LOGOFF, SMTO_NORMAL, 20000, &answer);
                    if (first) {
                        first_answered = ok != 0;
                        first_answer = static_cast<LRESULT>(answer);
                    }
                    first = false;
                    sent = true;
                }
            });
        }
        // The user closes Excel's dialog a moment after Windows asked.
        if (freed && sender.joinable() && !model->rejections.empty() && GetTickCount64() - sent_at > 1500)
            model->rejections.clear();
    });
    const ULONGLONG ended_after_ms = sent_at && run.ended_tick > sent_at ? run.ended_tick - sent_at : 0;
    if (sender.joinable()) sender.join();
    if (cookie) RevokeActiveObject(cookie, nullptr);
    CoRegisterMessageFilter(nullptr, nullptr);

    const std::string when = std::string(ending.name) + (in_restore ? " during the putting back" : " mid-refresh") +
                             (freed ? "" : ", Excel never freed");
    check(sent, when + ": the messages were sent mid-run");
    if (ending.messages.front().first == WM_QUERYENDSESSION)
        check(first_answered && first_answer == FALSE, when + ": the sign-out is refused (WM_QUERYENDSESSION answered FALSE)");
    check(run.exit_code == 1, when + ": Tarnivex.exe ended with 1 (got " + std::to_string(run.exit_code) + ")");
    check(run.boxes.empty(), when + ": no box kept the session waiting");
    // Windows ends a program a few seconds after the session's end reached it.
    std::printf("%s: ended %llu ms after the first message\n", when.c_str(), static_cast<unsigned long long>(ended_after_ms));
    check(ended_after_ms > 0 && ended_after_ms < 6000,
          when + ": ended within Windows' few seconds (" + std::to_string(ended_after_ms) + " ms)");
    const auto& runs = model->active_workbook->runs;
    check(runs.size() == (in_restore ? 2u : 1u) && runs[0].name == L"vq買いイベント停止", when + ": the refresh went no further");
    if (freed) {
        check_as_the_user_left_it(*model, when);
        check(noted().empty(), when + ": no note is left");
    } else {
        check(model->calculation == dbl::kCalculationManual && !model->events, when + ": Excel kept them off meanwhile");
        const auto left = noted();
        check(left.size() == 1 && left[0].calculation && left[0].events && left[0].found.calculation == Calculation::automatic &&
                  left[0].found.events && left[0].workbook == win::to_utf8(model->active_workbook->full_name()),
              when + ": the note lists calculation and events for this workbook");
    }
    // The next start, Excel free: it repairs what the note lists and tells it.
    RegisterActiveObject(app.get(), dbl::kExcelApplicationClsid, ACTIVEOBJECT_STRONG, &cookie);
    CoRegisterMessageFilter(filter.get(), nullptr);
    start_after(exe, model, !freed, when);
    if (cookie) RevokeActiveObject(cookie, nullptr);
    CoRegisterMessageFilter(nullptr, nullptr);
}

void check_refreshed(const Run& run, const dbl::WorkbookModel& wb) {
    check(run.exit_code == 0, "Tarnivex.exe exits with 0 (got " + std::to_string(run.exit_code) + ")");
    // NOSUCH, a ticker the service does not know, is named below 「終了しました」 every time.
    std::wstring said = run.boxes.empty() ? L"" : run.boxes[0].second;
    for (std::size_t at; (at = said.find(L"\r\n")) != std::wstring::npos;) said.replace(at, 2, L"\n");
    check(run.boxes.size() == 1 && run.boxes[0].first == L"確認" &&
              said == L"終了しました\nYahoo Finance に見つからず、株価の欄を空欄にした銘柄: NOSUCH。"
                      L"シートのティッカーを確かめてください。",
          "the one box is 確認 / 終了しました, naming the unknown NOSUCH");
    const auto& watch = wb.sheets[3];
    const auto number = [&](int row, int column, double expected) {
        const dbl::Cell c = watch.at(row, column);
        check(c.kind == dbl::Cell::Kind::number && c.number == expected,
              "row " + std::to_string(row) + " column " + std::to_string(column) + " is " + std::to_string(expected));
    };
    const auto empty = [&](int row, int column) {
        check(watch.at(row, column).kind == dbl::Cell::Kind::empty,
              "row " + std::to_string(row) + " column " + std::to_string(column) + " is empty");
    };
    number(5, 3, 248.13);  // AAPL now
    number(5, 4, 240.5);   // what C5 showed before (a currency cell reads as its number)
    number(5, 5, 169.21);  // low
    number(5, 6, 260.1);   // high
    number(6, 3, 476.39);  // MSFT, its cell in lower case
    empty(6, 4);
    number(6, 5, 344.79);
    number(6, 6, 555.45);
    empty(7, 3);  // unknown to the service: blanks, and D keeps the old C
    number(7, 4, 12.0);
    empty(7, 5);
    empty(7, 6);
    const dbl::Cell rate = watch.at(2, 1);
    check(rate.kind == dbl::Cell::Kind::number && rate.number > 150 && rate.number < 160 && rate.number != 150.0,
          "A2 holds the previous close of USDJPY=X (" + std::to_string(rate.number) + ")");
    check(wb.runs.size() == 2 && wb.runs[0].name == L"vq買いイベント停止" && wb.runs[1].name == L"vq買いイベント再開",
          "the watch sheet's macros ran around the writes");
}

void check_failed_busy(const Run& run, const dbl::WorkbookModel& wb) {
    check(run.exit_code == 1, "Tarnivex.exe exits with 1 (got " + std::to_string(run.exit_code) + ")");
    const std::string text = run.boxes.size() == 1 ? win::to_utf8(run.boxes[0].second) : std::string();
    check(run.boxes.size() == 1 && run.boxes[0].first == fatal_title && text.find(kBusy) != std::string::npos,
          "the one box, titled " + win::to_utf8(fatal_title) + ", says Excel is busy");
    check(run.took_ms >= win::BusyRetry::kBudgetMs, "Excel was waited for " + std::to_string(win::BusyRetry::kBudgetMs) +
                                                        " ms (" + std::to_string(run.took_ms) + " ms in all)");
    check(run.took_ms < win::BusyRetry::kBudgetMs + 6000, "and the box came once that one budget was spent");
    check(wb.sheets[3].at(2, 1) == dbl::Cell::of_number(150.0) && wb.runs.empty(), "nothing was written, no macro ran");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc == 4 ? argv[1] : "";
    if (!std::getenv("TARNIVEX_TEST_STANDIN") ||
        (scenario != "registered" && scenario != "busy-then-free" && scenario != "stays-busy" && scenario != "by-window" &&
         scenario != "second-run" && scenario != "two-instances" && scenario != "foreground" &&
         scenario != "session-end" && scenario != "busy-restore" && scenario != "at-once" && scenario != "elevated" &&
         scenario != "ending-in-restore" && scenario != "ending-in-restore-busy")) {
        std::fprintf(stderr, "usage: tarnivex_excel_server registered|busy-then-free|stays-busy|by-window|second-run|"
                             "two-instances|foreground|session-end|busy-restore|at-once|elevated|ending-in-restore|"
                             "ending-in-restore-busy PATH-TO-Tarnivex.exe "
                             "VERSION, with TARNIVEX_TEST_STANDIN set\n");
        return 2;
    }
    fatal_title = L"Tarnivex " + win::to_utf16(argv[3]);
    win::ComApartment com;
    // A note an earlier test left would be repaired and told by this one's first run.
    clear_note();
    if (scenario == "session-end" || scenario == "ending-in-restore" || scenario == "ending-in-restore-busy") {
        register_prog_id();
        const Ending endings[] = {
            {"a sign-out", {{WM_QUERYENDSESSION, 0}, {WM_ENDSESSION, TRUE}}},
            {"the session's end alone", {{WM_ENDSESSION, TRUE}}},
            {"Task Manager's end task", {{WM_CLOSE, 0}}},
        };
        for (const Ending& e : endings)
            end_from_outside(argv[2], e, scenario != "session-end", scenario != "ending-in-restore-busy");
        clear_note();
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Excel.Application");
        std::printf("%s\n", failures ? "FAILED" : "PASSED");
        return failures ? 1 : 0;
    }
    auto model = std::make_shared<dbl::ExcelModel>();
    model->active_workbook = velmora();
    auto app = dbl::make_application(model);
    // Excel's own filter turns calls away while it is busy.
    auto filter = dbl::make_busy_filter(model);
    CoRegisterMessageFilter(filter.get(), nullptr);

    register_prog_id();

    DWORD cookie = 0;
    std::unique_ptr<dbl::ExcelWindows> windows;
    if (scenario == "by-window") {
        windows = std::make_unique<dbl::ExcelWindows>(model, app);
        check(windows->main_window() != nullptr, "the double has its XLMAIN, XLDESK and EXCEL7 windows");
    } else if (scenario == "elevated") {
        // Out of the table and behind windows that do not answer, as Windows keeps an Excel
        // run as administrator from a program that is not.
        windows = std::make_unique<dbl::ExcelWindows>(model, app, false);
        check(windows->main_window() != nullptr, "the double has its XLMAIN, XLDESK and EXCEL7 windows");
        check(refuse_opening_this_process(), "the double's process cannot be opened to read it");
    } else {
        HRESULT hr = RegisterActiveObject(app.get(), dbl::kExcelApplicationClsid, ACTIVEOBJECT_STRONG, &cookie);
        check(SUCCEEDED(hr), "the double is registered as the running Excel");
    }
    if (scenario == "busy-then-free") {
        model->rejections = {{L"", false, 4, RPC_E_SERVERCALL_RETRYLATER}, {L"Value", true, 2, RPC_E_CALL_REJECTED}};
    }
    if (scenario == "stays-busy") model->rejections = {{L"", false, dbl::Rejection::kForever, RPC_E_CALL_REJECTED}};
    // Busy until the second run has ended: the first is then surely under way.
    if (scenario == "second-run") model->rejections = {{L"", false, dbl::Rejection::kForever, RPC_E_SERVERCALL_RETRYLATER}};

    // The Excel the user clicked in: a second instance, in the table only as its workbook.
    auto clicked = std::make_shared<dbl::ExcelModel>();
    DWORD moniker_cookie = 0;
    const dbl::Cell copy_before = dbl::Cell::of_number(150.0);
    if (scenario == "two-instances") {
        model->active_workbook->path = L"C:\\Users\\user\\Desktop";  // the copy, in the registered Excel
        clicked->active_workbook = velmora();
        auto book = dbl::make_workbook(clicked, clicked->active_workbook);
        IRunningObjectTable* table = nullptr;
        IMoniker* moniker = nullptr;
        HRESULT hr = GetRunningObjectTable(0, &table);
        if (SUCCEEDED(hr)) hr = CreateFileMoniker(clicked->active_workbook->full_name().c_str(), &moniker);
        if (SUCCEEDED(hr)) hr = table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, book.get(), moniker, &moniker_cookie);
        check(SUCCEEDED(hr), "the clicked workbook is in the table under its file moniker");
        if (moniker) moniker->Release();
        if (table) table->Release();
        SetEnvironmentVariableW(L"TARNIVEX_WORKBOOK", clicked->active_workbook->full_name().c_str());
    }

    std::unique_ptr<dbl::ExcelWindows> clicked_windows;
    win::ComRef<IDispatch> clicked_app;
    if (scenario == "foreground") {
        model->active_workbook->path = L"C:\\Users\\user\\Desktop";
        clicked->active_workbook = velmora();
        clicked_app = dbl::make_application(clicked);
        clicked_windows = std::make_unique<dbl::ExcelWindows>(clicked, clicked_app);
        ShowWindow(clicked_windows->main_window(), SW_SHOW);
        SetForegroundWindow(clicked_windows->main_window());
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        check(GetForegroundWindow() == clicked_windows->main_window(), "the second Excel's XLMAIN is in the foreground");
    }

    if (scenario == "busy-restore")
        switch_off_then(*model, dbl::Rejection{L"", false, dbl::Rejection::kForever, RPC_E_CALL_REJECTED}, 34000);
    // The preparing window: seen how long after the start, and with what title.
    long long seen_ms = -1;
    std::wstring seen_title;
    if (scenario == "at-once") set_latency(3000);
    const auto watch_for_window = [&](Started& s) {
        if (seen_ms >= 0) return;
        HWND w = window_of(s, L"TarnivexPreparing");
        if (!w) w = window_of(s, L"TarnivexUpdating");
        if (!w) return;
        seen_ms = static_cast<long long>(GetTickCount64() - s.started);
        seen_title = testing::window_text(w);
        set_latency(0);
    };

    Run second;
    const Run run = run_tarnivex(argv[2], *model, scenario == "second-run" ? &second : nullptr,
                                 scenario == "at-once" ? std::function<void(Started&)>(watch_for_window) : nullptr);
    SetEnvironmentVariableW(L"TARNIVEX_WORKBOOK", nullptr);
    if (moniker_cookie) {
        IRunningObjectTable* table = nullptr;
        if (SUCCEEDED(GetRunningObjectTable(0, &table))) {
            table->Revoke(moniker_cookie);
            table->Release();
        }
    }

    if (cookie) RevokeActiveObject(cookie, nullptr);
    CoRegisterMessageFilter(nullptr, nullptr);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Excel.Application");

    if (scenario == "stays-busy") {
        check_failed_busy(run, *model->active_workbook);
    } else if (scenario == "busy-restore") {
        check(run.exit_code == 1, "Tarnivex.exe exits with 1 (got " + std::to_string(run.exit_code) + ")");
        const std::string text = run.boxes.size() == 1 ? win::to_utf8(run.boxes[0].second) : std::string();
        check(run.boxes.size() == 1 && run.boxes[0].first == fatal_title && text.rfind(kBusy, 0) == 0,
              "the one box says Excel was busy");
        const std::string calculation = fill(messages::kExcelCalculationLeftManual, {messages::kExcelCalculationAutomatic});
        check(text.find(calculation) != std::string::npos && text.find(messages::kExcelEventsLeftOff) != std::string::npos,
              "and what is still off and how to put it back: " + text);
        // One budget for the failing call and both restores: not three of them.
        check(run.took_ms >= win::BusyRetry::kBudgetMs && run.took_ms < win::BusyRetry::kBudgetMs + 6000,
              "the box came after the run's one " + std::to_string(win::BusyRetry::kBudgetMs) + " ms (" +
                  std::to_string(run.took_ms) + " ms in all)");
        const auto left = noted();
        check(left.size() == 1 && left[0].calculation && left[0].events, "the note lists calculation and events");
        register_prog_id();
        CoRegisterMessageFilter(filter.get(), nullptr);
        RegisterActiveObject(app.get(), dbl::kExcelApplicationClsid, ACTIVEOBJECT_STRONG, &cookie);
        start_after(argv[2], model, true, "after the busy run");
        if (cookie) RevokeActiveObject(cookie, nullptr);
        CoRegisterMessageFilter(nullptr, nullptr);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Excel.Application");
    } else if (scenario == "elevated") {
        check(run.exit_code == 1, "Tarnivex.exe exits with 1 (got " + std::to_string(run.exit_code) + ")");
        const std::string text = run.boxes.size() == 1 ? win::to_utf8(run.boxes[0].second) : std::string();
        check(text.rfind(messages::kExcelElevated, 0) == 0, "the box says Excel runs as administrator: " + text);
    } else if (scenario == "two-instances" || scenario == "foreground") {
        check_refreshed(run, *clicked->active_workbook);
        const auto& copy = model->active_workbook->sheets[3];
        check(copy.at(2, 1) == copy_before && copy.at(5, 3) == dbl::Cell::of_currency(240.5) && copy.at(5, 4).kind ==
                  dbl::Cell::Kind::empty && model->active_workbook->runs.empty(),
              "the copy in the registered Excel is untouched");
    } else {
        check_refreshed(run, *model->active_workbook);
    }
    if (scenario == "second-run") {
        check(second.exit_code == 0, "the second Tarnivex.exe exits with 0, a refusal told (got " +
                                         std::to_string(second.exit_code) + ")");
        const std::string text = second.boxes.size() == 1 ? win::to_utf8(second.boxes[0].second) : std::string();
        check(second.boxes.size() == 1 && second.boxes[0].first == L"確認" && text == kAlreadyRunning,
              "its one box, an information box titled 確認, says the refresh already running will close");

        check(second.took_ms < 9000, "it was refused at once (" + std::to_string(second.took_ms) + " ms)");
    }
    if (scenario == "at-once") {
        std::printf("a window was on screen %lld ms after the start\n", seen_ms);
        check(seen_ms >= 0 && seen_ms < 3000, "a window was on screen before the rate, held 3 s, came");
        check(seen_title == win::to_utf16(layout::kPreparingTitle), "it was the preparing window");
    }
    if (scenario != "busy-restore") check(noted().empty(), "no note of settings is left");
    if (scenario == "busy-then-free") check(model->rejected == 6, "Excel turned 6 calls away (" + std::to_string(model->rejected) + ")");
    if (scenario == "by-window") {
        check(windows->object_requests() >= 1, "Tarnivex.exe asked the EXCEL7 window for its object");
        IUnknown* running = nullptr;
        check(FAILED(GetActiveObject(dbl::kExcelApplicationClsid, nullptr, &running)), "the double stayed out of the table");
        if (running) running->Release();
    }
    std::printf("%s\n", failures ? "FAILED" : "PASSED");
    return failures ? 1 : 0;
}
