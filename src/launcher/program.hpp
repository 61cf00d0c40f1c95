#pragma once
// One start of the program over a platform's four backends: the refresh units are built
// over them and the launcher runs once.
#include <iosfwd>
#include <optional>
#include <string>

#include "clock/clock.hpp"
#include "launcher/messages.hpp"
#include "market/market_data.hpp"
#include "ui/user_interface.hpp"
#include "workbook/host.hpp"

namespace tarnivex {

struct Platform {
    SpreadsheetHost& host;
    MarketData& market;
    UserInterface& ui;
    Clock& clock;
    // The "not active" box's text: the one that names this platform's way to start.
    const char* not_active = messages::kNotActive;
};


// `my_name` is the value of MY_NAME as UTF-8, nullopt when it is not set. A failure that
// ends the run is written as one line on `err` and shown by ui.report_fatal. Returns the
// process's exit status: 0, or 1 after such a failure.
int run_tarnivex(Platform& platform, const std::optional<std::string>& my_name, std::ostream& err);

}  // namespace tarnivex
