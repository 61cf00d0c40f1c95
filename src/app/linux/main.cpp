// tarnivex: refreshes the portfolio workbook active in LibreOffice Calc from the Yahoo
// Finance service. One run, one refresh, then exit.
//
// Environment: MY_NAME (the sheet to refresh; unset or unknown opens the selection
// dialog), TARNIVEX_OFFICE (the UNO connection of the office, default
// "pipe,name=tarnivex"), TARNIVEX_MARKET_URL (a stand-in or proxy in place of the
// service). --help and --version answer without touching the office or the network; every
// other argument is ignored, so a caller that passes some keeps working.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "app/linux/single_run.hpp"
#include "app/linux/system_clock.hpp"
#include "common/error.hpp"
#include "launcher/program.hpp"
#include "market/curl/curl_transport.hpp"
#include "market/yahoo_client.hpp"
#include "ui/qt/qt_ui.hpp"
#include "workbook/calc/calc_host.hpp"

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

const char* const kUsage =
    "Usage: tarnivex [--help | --version]\n"
    "\n"
    "Refreshes the portfolio workbook that is the active document of a running LibreOffice\n"
    "Calc with quotes from the Yahoo Finance service, then shows what it did and exits.\n"
    "\n"
    "Environment:\n"
    "  MY_NAME              what to refresh: all, 保有株管理, 損益管理, 買いウォッチ, 売りウォッチ\n"
    "                       or ティッカー一覧; unset or anything else opens the selection dialog\n"
    "  TARNIVEX_OFFICE      the office's UNO connection (default pipe,name=tarnivex); the office\n"
    "                       must listen on it (the tarnivex.oxt extension makes it do so)\n"
    "  TARNIVEX_MARKET_URL  a proxy or stand-in serving in place of the Yahoo Finance service\n"
    "\n"
    "The daily history snapshot is decided from this machine's local time: on a machine not\n"
    "set to Japan time, run it with TZ=Asia/Tokyo.\n"
    "\n"
    "Exit status: 0 after a refresh or a refusal shown in a box, 1 when the run failed.\n"
    "See tarnivex(1).\n";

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
            std::cout << kUsage;
        }
        return 0;
    }
    try {
        // Qt takes its own options (-platform, ...) from argv; the program reads none.
        tarnivex::QtUi ui(argc, argv);
        const std::string connection = tarnivex::office_connection(std::getenv("TARNIVEX_OFFICE"));
        std::optional<tarnivex::SingleRun> single_run;
        try {
            single_run.emplace(connection);
        } catch (const tarnivex::Error& e) {
            // Refused before the office is touched, with the box every ending failure gets.
            std::cerr << "Tarnivex: " << e.what() << std::endl;
            ui.report_fatal(e.what());
            return 1;
        }
        tarnivex::CalcHost host(connection);
        auto transport = tarnivex::make_curl_transport();
        // The updating window repaints and answers the window manager's pings while the
        // network answers.
        transport->set_while_waiting([&ui] { ui.answer_pending(); });
        tarnivex::YahooClient market(*transport,
                                     tarnivex::YahooEndpoints::from_base(environment("TARNIVEX_MARKET_URL")));
        tarnivex::SystemClock clock;
        tarnivex::Platform platform{host, market, ui, clock};
        return tarnivex::run_tarnivex(platform, environment("MY_NAME"), std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "Tarnivex: " << e.what() << std::endl;
        return 1;
    }
}
