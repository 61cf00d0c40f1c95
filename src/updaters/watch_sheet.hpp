#pragma once
// What the two watch-list updaters share: they differ only in the macros that stop and
// resume the sheet's own events around the writes.
#include "updaters/services.hpp"
#include "updaters/sheet_updater.hpp"

namespace tarnivex {

struct WatchMacros {
    const char* stop_events;
    const char* resume_events;
};

// The current price, the price shown before, the 52-week low and high of every ticker
// listed from A5 down, written as one block at C5; the rate in A2.
void refresh_watch_sheet(UpdaterServices& services, const WatchMacros& macros, Price price);

}  // namespace tarnivex
