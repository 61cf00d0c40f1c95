// Tarnivex.exe: one refresh of the active Velmora workbook in the running Excel, then exit.
// Started from Excel or the desktop, it has no console; a failure that ends the run is
// shown in an error box titled "Tarnivex" and the version, so a user's report names the
// build; the line on standard error stays "Tarnivex: <description>".
#include <windows.h>
#include <commctrl.h>

#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/already_running.hpp"
#include "app/kept_file.hpp"
#include "app/windows/single_run.hpp"
#include "app/windows/windows_clock.hpp"
#include "common/windows/busy_retry.hpp"
#include "common/windows/com.hpp"
#include "common/windows/utf16.hpp"
#include "launcher/describe_failure.hpp"
#include "launcher/program.hpp"
#include "market/browser_identity.hpp"
#include "market/winhttp/edge_version.hpp"
#include "market/winhttp/winhttp_transport.hpp"
#include "market/yahoo_client.hpp"
#include "ui/win32/win32_ui.hpp"
#include "updaters/keep_settings.hpp"
#include "workbook/excel/excel_host.hpp"

namespace {

// How long the putting back may wait for a busy Excel when the run is ended from outside:
// Windows ends a program a few seconds after the session's end (or Task Manager's end task)
// reached it; what is not back by then is in the note.
constexpr DWORD kEndingBudgetMs = 4000;

// The variable as UTF-8; nullopt when it is not set.
std::optional<std::string> environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(size, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, value.data(), size);
    value.resize(n);
    return tarnivex::win::to_utf8(value);
}

int run(tarnivex::UserInterface& ui) {
    using namespace tarnivex;
    // Before anything touches Excel; a refusal ends the run through the fatal report below.
    win::SingleRun single_run;
    // Entered once for the run, left after every COM reference below is gone.
    win::ComApartment com;
    // Excel rejects calls while its user edits a cell or has a dialog of its own open:
    // COM tries them again for a while before the backend sees the rejection. One budget for
    // the run, the filter's and the backend's waits together.
    const win::BusyRetry busy;
    win::BusyMessageFilter busy_filter(busy);
    // A sign-out, shutdown or end task while a refresh runs: Excel's calculation and events,
    // which the workbook's macros switched off, are put back before the process ends, within
    // the few seconds Windows gives; what Excel still refuses stays in the note for the next
    // start, which puts it back and tells the user.
    ui.set_run_ending([] {
        win::BusyBudgetOnThisThread ending(kEndingBudgetMs);
        put_back_running_settings();
    });
    auto transport = winhttp::make_winhttp_transport();
    // A window open while the network answers keeps answering: never "(応答なし)".
    transport->set_while_waiting([&ui] { ui.answer_pending(); });
    win::WindowsClock clock;
    // What earlier runs learnt of the service (sectors, the session), in the user's local
    // application data, unless TARNIVEX_CACHE=0.
    std::unique_ptr<KeptAnswers> kept;
    if (keeping_wanted(environment(L"TARNIVEX_CACHE"))) {
        if (const auto folder = kept_folder()) kept = make_kept_file(*folder);
    }
    // The run's identity: the user's TARNIVEX_USER_AGENT, else this machine's Edge or Chrome, else the
    // Chrome of the clock's date.
    YahooClient market(*transport, YahooEndpoints::from_base(environment(L"TARNIVEX_MARKET_URL")),
                       [&clock] { return clock.unix_seconds_now(); },
                       identities_for_run(environment(L"TARNIVEX_USER_AGENT"), winhttp::installed_browsers(),
                                          clock.unix_seconds_now()));
    if (kept) market.keep_in(*kept);
    // What a refresh switches off is noted beside the kept answers until it is back.
    std::unique_ptr<SettingsNoteStore> note;
    if (const auto folder = kept_folder()) note = make_settings_note_file(*folder);
    keep_settings_note_in(note.get(), clock.unix_seconds_now());
    auto host = excel::make_excel_host(busy);
    Platform platform{*host, market, ui, clock};
    const int status = run_tarnivex(platform, environment(L"MY_NAME"), std::cerr);
    keep_settings_note_in(nullptr, 0);  // the store goes with this scope
    market.keep_answers();
    return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    auto ui = tarnivex::win32::make_win32_ui("Tarnivex " TARNIVEX_VERSION);
    try {
        return run(*ui);
    } catch (const tarnivex::AlreadyRunning& e) {
        // A second click while the first refresh runs: told in an information box, not an
        // error; the first run's own box closes the refresh.
        ui->show_information(tarnivex::messages::kConfirmTitle, e.what());
        return 0;
    } catch (const std::exception& e) {

        // Failures before the launcher runs (COM, the transport): reported the same way.
        std::cerr << "Tarnivex: " << e.what() << std::endl;
        ui->report_fatal(tarnivex::describe_failure(e));
    }
    return 1;
}
