#pragma once
// What the sheet updaters are built over, handed to each once.
#include "clock/clock.hpp"
#include "history/run_judgment.hpp"
#include "history/snapshot_gate.hpp"
#include "market/market_data.hpp"
#include "updaters/quote_outcome.hpp"
#include "workbook/host.hpp"

namespace tarnivex {

struct UpdaterServices {
    SpreadsheetHost& host;
    MarketData& market;
    RefreshReport* report = nullptr;  // where the closing message learns what each refresh did
    // The run's reading and its tickers judged as one, shared by every refresh of the run;
    // without it, a refresh is judged on its own.
    RunJudgment* run = nullptr;
};

// For the two updaters whose refresh is followed by the daily snapshot gate.
struct SnapshotUpdaterServices {
    SpreadsheetHost& host;
    MarketData& market;
    SnapshotGate& gate;
    RefreshReport* report = nullptr;
    // Read in Japan time before the quotes are asked (unless the run has read it already) and
    // after the last answer; the gate decides from those readings. Without a clock the refresh
    // makes no reading and its day is not recorded.
    Clock* clock = nullptr;
    RunJudgment* run = nullptr;
};

}  // namespace tarnivex
