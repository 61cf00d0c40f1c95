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
//   stays-busy      Excel rejecting every call: the run fails once Excel's 10 s are spent
//   by-window       the double only behind its EXCEL7 window, not in the table
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/windows/com.hpp"
#include "common/windows/utf16.hpp"
#include "excel_double.hpp"
#include "window_driver.hpp"

using namespace tarnivex;
namespace dbl = tarnivex::excel_double;

namespace {

constexpr const wchar_t* kProgIdKey = L"Excel.Application\\CLSID";
constexpr const char* kBusy = "Excel is busy: finish editing the cell or close its dialog, then run again";

int failures = 0;
std::wstring fatal_title;  // "Tarnivex" and the version

void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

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
    std::vector<std::pair<std::wstring, std::wstring>> boxes;  // title, message
};

// Starts the exe and serves the double's calls (they arrive as messages of this
// apartment) and closes the exe's boxes as they come, until it exits.
Run run_tarnivex(const std::string& exe) {
    Run run;
    SetEnvironmentVariableW(L"MY_NAME", L"買いウォッチ");
    SetEnvironmentVariableW(L"TARNIVEX_MARKET_URL", win::to_utf16(std::getenv("TARNIVEX_TEST_STANDIN")).c_str());
    std::wstring command = L"\"" + windows_path(exe) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const ULONGLONG started = GetTickCount64();
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        check(false, "Tarnivex.exe starts");
        return run;
    }
    for (DWORD waited = 0; waited < 90000;) {
        const DWORD r = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (r == WAIT_TIMEOUT) waited += 100;
        HWND box = nullptr;
        while ((box = FindWindowExW(nullptr, box, L"#32770", nullptr)) != nullptr) {
            DWORD pid = 0;
            GetWindowThreadProcessId(box, &pid);
            if (pid != process.dwProcessId || !IsWindowVisible(box)) continue;
            const auto texts = testing::static_texts(box);
            run.boxes.emplace_back(testing::window_text(box), texts.empty() ? L"" : texts.back());
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            Sleep(100);
        }
    }
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
        check(false, "Tarnivex.exe ends");
        TerminateProcess(process.hProcess, 1);
    }
    run.took_ms = GetTickCount64() - started;
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (const auto& [title, text] : run.boxes) std::printf("box %s: %s\n", win::to_utf8(title).c_str(), win::to_utf8(text).c_str());
    return run;
}

void check_refreshed(const Run& run, const dbl::WorkbookModel& wb) {
    check(run.exit_code == 0, "Tarnivex.exe exits with 0 (got " + std::to_string(run.exit_code) + ")");
    check(run.boxes.size() == 1 && run.boxes[0] == std::make_pair(std::wstring(L"確認"), std::wstring(L"終了しました")),
          "the one box is 確認 / 終了しました");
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
    check(run.took_ms >= 10000, "Excel was waited for 10 s (" + std::to_string(run.took_ms) + " ms in all)");
    check(wb.sheets[3].at(2, 1) == dbl::Cell::of_number(150.0) && wb.runs.empty(), "nothing was written, no macro ran");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc == 4 ? argv[1] : "";
    if (!std::getenv("TARNIVEX_TEST_STANDIN") ||
        (scenario != "registered" && scenario != "busy-then-free" && scenario != "stays-busy" && scenario != "by-window")) {
        std::fprintf(stderr, "usage: tarnivex_excel_server registered|busy-then-free|stays-busy|by-window "
                             "PATH-TO-Tarnivex.exe VERSION, with TARNIVEX_TEST_STANDIN set\n");
        return 2;
    }
    fatal_title = L"Tarnivex " + win::to_utf16(argv[3]);
    win::ComApartment com;
    auto model = std::make_shared<dbl::ExcelModel>();
    model->active_workbook = velmora();
    auto app = dbl::make_application(model);
    // Excel's own filter turns calls away while it is busy.
    auto filter = dbl::make_busy_filter(model);
    CoRegisterMessageFilter(filter.get(), nullptr);

    HKEY key = nullptr;
    wchar_t clsid[64] = {};
    StringFromGUID2(dbl::kExcelApplicationClsid, clsid, 64);
    RegCreateKeyExW(HKEY_CLASSES_ROOT, kProgIdKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid), (lstrlenW(clsid) + 1) * sizeof(wchar_t));
    RegCloseKey(key);

    DWORD cookie = 0;
    std::unique_ptr<dbl::ExcelWindows> windows;
    if (scenario == "by-window") {
        windows = std::make_unique<dbl::ExcelWindows>(model, app);
        check(windows->main_window() != nullptr, "the double has its XLMAIN, XLDESK and EXCEL7 windows");
    } else {
        HRESULT hr = RegisterActiveObject(app.get(), dbl::kExcelApplicationClsid, ACTIVEOBJECT_STRONG, &cookie);
        check(SUCCEEDED(hr), "the double is registered as the running Excel");
    }
    if (scenario == "busy-then-free") {
        model->rejections = {{L"", false, 4, RPC_E_SERVERCALL_RETRYLATER}, {L"Value", true, 2, RPC_E_CALL_REJECTED}};
    }
    if (scenario == "stays-busy") model->rejections = {{L"", false, dbl::Rejection::kForever, RPC_E_CALL_REJECTED}};

    const Run run = run_tarnivex(argv[2]);

    if (cookie) RevokeActiveObject(cookie, nullptr);
    CoRegisterMessageFilter(nullptr, nullptr);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Excel.Application");

    if (scenario == "stays-busy") {
        check_failed_busy(run, *model->active_workbook);
    } else {
        check_refreshed(run, *model->active_workbook);
    }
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
