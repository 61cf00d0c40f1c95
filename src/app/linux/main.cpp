// tarnivex: refreshes the portfolio workbook active in LibreOffice Calc from the Yahoo
// Finance service. One run, one refresh, then exit.
//
// Environment: MY_NAME (the sheet to refresh; unset or unknown opens the selection
// dialog), TARNIVEX_OFFICE (the UNO connection of the office, default
// "pipe,name=tarnivex"), TARNIVEX_MARKET_URL (a stand-in or proxy in place of the
// service). No command-line arguments are read.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "app/linux/system_clock.hpp"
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

}  // namespace

int main(int argc, char** argv) {
    try {
        // Qt takes its own options (-platform, ...) from argv; the program reads none.
        tarnivex::QtUi ui(argc, argv);
        tarnivex::CalcHost host(tarnivex::office_connection(std::getenv("TARNIVEX_OFFICE")));
        auto transport = tarnivex::make_curl_transport();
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
