#pragma once
// What the sheet updaters are built over, handed to each once.
#include "clock/clock.hpp"
#include "history/snapshot_gate.hpp"
#include "market/market_data.hpp"
#include "updaters/quote_outcome.hpp"
#include "workbook/host.hpp"

namespace tarnivex {

struct UpdaterServices {
    SpreadsheetHost& host;
    MarketData& market;
    RefreshReport* report = nullptr;  // where the closing message learns what each refresh did
};

// For the two updaters whose refresh is followed by the daily snapshot gate.
struct SnapshotUpdaterServices {
    SpreadsheetHost& host;
    MarketData& market;
    SnapshotGate& gate;
    RefreshReport* report = nullptr;
    // Read once per refresh, before its quotes are asked; the gate decides from that reading.
    // Without a clock the refresh makes no reading and its day is not recorded.
    Clock* clock = nullptr;
};

}  // namespace tarnivex
