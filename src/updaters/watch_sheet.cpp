#include "updaters/watch_sheet.hpp"

#include <optional>

#include "updaters/refresh_sheet.hpp"

namespace tarnivex {

namespace {

using From = Source::From;

bool every_row(const ValueRow&) { return true; }

SheetTable watch_table(const WatchMacros& macros) {
    return SheetTable{
        nullptr, macros.stop_events, nullptr, macros.resume_events,
        // The tickers from A5 down; C to F as shown before, read after the handles.
        CellRef{5, 1}, 1, 3, 6, 0, every_row, false, QuoteFields::market,
        // One block at C5: the price, the price C showed, the 52-week low and high. A kept row
        // keeps C to F as shown; D carries the old C, written back as read.
        {3, 4, 5, 6},
        {
            {{From::record, 0, Field::price}, {From::shown, 0}},  // C
            {{From::shown, 0}, {From::shown, 1}},                 // D
            {{From::record, 0, Field::low}, {From::shown, 2}},    // E
            {{From::record, 0, Field::high}, {From::shown, 3}},   // F
        },
        {Texts::kept},
        true,
    };
}

}  // namespace

void refresh_watch_sheet(UpdaterServices& services, const WatchMacros& macros, Price price) {
    std::optional<RunJudgment> own;
    RunJudgment* run = services.run;
    if (!run) run = &own.emplace(nullptr);
    refresh_sheet(watch_table(macros), RefreshServices{services.host, services.market, services.report, *run, nullptr},
                  price);
}

}  // namespace tarnivex
