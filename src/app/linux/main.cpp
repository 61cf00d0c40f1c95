// tarnivex: refreshes the portfolio workbook active in LibreOffice Calc from the Yahoo
// Finance service. One run, one refresh, then exit.
//
// Environment: MY_NAME (the sheet to refresh; unset or unknown opens the selection
// dialog), TARNIVEX_OFFICE (the UNO connection of the office, default
// "pipe,name=tarnivex"), TARNIVEX_MARKET_URL (a stand-in or proxy in place of the
// service), TARNIVEX_USER_AGENT (the User-Agent sent when set and not empty),
// TARNIVEX_CACHE ("0": nothing of the service is kept between runs). --help
// (in Japanese where the locale is Japanese) and --version answer without touching the
// office or the network; every other argument is ignored, so a caller that passes some
// keeps working.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/already_running.hpp"
#include "app/kept_file.hpp"
#include "app/linux/single_run.hpp"
#include "app/linux/system_clock.hpp"
#include "app/linux/usage.hpp"

#include "common/error.hpp"
#include "launcher/program.hpp"
#include "market/browser_identity.hpp"
#include "market/curl/curl_transport.hpp"
#include "market/curl/linux_browsers.hpp"
#include "market/yahoo_client.hpp"
#include "ui/qt/qt_ui.hpp"
#include "workbook/calc/calc_host.hpp"

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// The one option asked for, if any: --help (or -h) or --version.
const char* asked_option(int argc, char** argv) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return "--help";
        if (std::strcmp(argv[i], "--version") == 0) return "--version";
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* option = asked_option(argc, argv)) {
        if (std::strcmp(option, "--version") == 0) {
            std::cout << "tarnivex " TARNIVEX_VERSION "\n";
        } else {
            const bool japanese = tarnivex::usage::locale_is_japanese(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                                                      std::getenv("LANG"));
            std::cout << (japanese ? tarnivex::usage::kUsageJa : tarnivex::usage::kUsage);
        }
        return 0;
    }
    try {
        // Qt takes its own options (-platform, ...) from argv; the program reads none.
        tarnivex::QtUi ui(argc, argv);
        const std::string connection = tarnivex::office_connection(std::getenv("TARNIVEX_OFFICE"));
        std::optional<tarnivex::SingleRun> single_run, single_office;
        tarnivex::CalcHost host(connection);
        try {
            single_run.emplace(connection);
            // The office itself, once reached: a run over its socket and one over its pipe are
            // one office's. An office that cannot be reached is told by the refresh's own
            // first step, with its box; the connection's lock above stands meanwhile.
            std::optional<std::string> identity;
            try {
                identity = host.office_identity();
            } catch (const tarnivex::HostError&) {
            }
            if (identity) single_office.emplace(tarnivex::SingleRun::of_office(*identity));
        } catch (const tarnivex::AlreadyRunning& e) {
            // A second click while the first refresh runs: told in an information box, not
            // an error; the first run's own box closes the refresh.
            ui.show_information(tarnivex::messages::kConfirmTitle, e.what());
            return 0;
        } catch (const tarnivex::Error& e) {
            // Refused before the workbook is touched, with the box every ending failure gets.
            std::cerr << "Tarnivex: " << e.what() << std::endl;
            ui.report_fatal(e.what());
            return 1;
        }
        auto transport = tarnivex::make_curl_transport();
        // The updating window repaints and answers the window manager's pings while the
        // network answers.
        transport->set_while_waiting([&ui] { ui.answer_pending(); });
        tarnivex::SystemClock clock;
        // What earlier runs learnt of the service (sectors, the session), in the user's cache
        // folder, unless TARNIVEX_CACHE=0.
        std::unique_ptr<tarnivex::KeptAnswers> kept;
        if (tarnivex::keeping_wanted(environment("TARNIVEX_CACHE"))) {
            if (const auto folder = tarnivex::kept_folder()) kept = tarnivex::make_kept_file(*folder);
        }
        // What a refresh switches off in Calc (its automatic calculation) is noted beside the
        // kept answers until it is back, so the next start puts back what an ended run left off.
        std::unique_ptr<tarnivex::SettingsNoteStore> note;
        if (const auto folder = tarnivex::kept_folder()) note = tarnivex::make_settings_note_file(*folder);
        tarnivex::keep_settings_note_in(note.get(), clock.unix_seconds_now());
        // The run's identity: the user's TARNIVEX_USER_AGENT, else this machine's Chromium, Chrome or
        // Firefox while it is kept up to date, else the Chrome of the clock's date.
        tarnivex::YahooClient market(
            *transport, tarnivex::YahooEndpoints::from_base(environment("TARNIVEX_MARKET_URL")),
            [&clock] { return clock.unix_seconds_now(); },
            tarnivex::identities_for_run(environment("TARNIVEX_USER_AGENT"), tarnivex::installed_linux_browsers(),
                                         clock.unix_seconds_now()));
        // The refresh is started from Calc's 株価更新 menu here: the "not active" box names it.
        if (kept) market.keep_in(*kept);
        tarnivex::Platform platform{host, market, ui, clock, tarnivex::messages::kNotActiveLinux};
        const int status = tarnivex::run_tarnivex(platform, environment("MY_NAME"), std::cerr);
        tarnivex::keep_settings_note_in(nullptr, 0);  // the store goes with this scope
        market.keep_answers();
        return status;
    } catch (const std::exception& e) {
        std::cerr << "Tarnivex: " << e.what() << std::endl;
        return 1;
    }
}
