/*
 * Runs the shared watch-sheet refresh with the buy sheet's event stop and resume macros.
 */
#include "updaters/sheet_kai11.hpp"

#include "updaters/watch_sheet.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

void sheet_kai11::run(Price price) {
    refresh_watch_sheet(s_, WatchMacros{names::kBuyEventsStop, names::kBuyEventsResume}, price);
}

}  // namespace tarnivex
