/*
 * Runs the shared watch-sheet refresh with the sell sheet's event stop and resume macros.
 */
#include "updaters/sheet_uri10.hpp"

#include "updaters/watch_sheet.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

void sheet_uri10::run(Price price) {
    refresh_watch_sheet(s_, WatchMacros{names::kSellEventsStop, names::kSellEventsResume}, price);
}

}  // namespace tarnivex
