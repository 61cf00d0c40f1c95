#pragma once
// The seams between the refreshed sheets and their daily history: the updaters of the
// holdings and profit-and-loss sheets hand their sheet's name to a gate, and the gate
// hands the date to record to a recorder. Both are interfaces so that each side can be
// watched on its own.
#include <string>

#include "workbook/date_time.hpp"

namespace tarnivex {

class SnapshotGate {
public:
    virtual ~SnapshotGate() = default;
    // Decides from the clock whether a snapshot of `mySheet` is due now and records it;
    // raises for a sheet that has no history, and passes on a recorder's failure.
    virtual void run(const std::string& mySheet) = 0;
};

class HistoryRecorder {
public:
    virtual ~HistoryRecorder() = default;
    // Records the snapshot of the trading day `myDate`; raises on any failure.
    virtual void run(const DateTime& myDate) = 0;
};

}  // namespace tarnivex
