#pragma once
// What the sheet updaters are built over, handed to each once.
#include "history/snapshot_gate.hpp"
#include "market/market_data.hpp"
#include "updaters/quote_outcome.hpp"
#include "workbook/host.hpp"

namespace tarnivex {

struct UpdaterServices {
    SpreadsheetHost& host;
    MarketData& market;
    RefreshReport* report = nullptr;  // where the closing message learns of failed quotes
};

// For the two updaters whose refresh may be followed by a daily snapshot.
struct SnapshotUpdaterServices {
    SpreadsheetHost& host;
    MarketData& market;
    SnapshotGate& gate;
    RefreshReport* report = nullptr;
};

}  // namespace tarnivex
