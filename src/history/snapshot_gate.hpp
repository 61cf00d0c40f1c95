#pragma once
// The seams between the refreshed sheets and their daily history: the updaters of the
// holdings and profit-and-loss sheets hand their refresh's verdict to a gate, and the gate
// hands the date to record to a recorder. Both are interfaces so that each side can be
// watched on its own.
#include <string>

#include "history/verdict.hpp"
#include "workbook/date_time.hpp"

namespace tarnivex {

class SnapshotGate {
public:
    virtual ~SnapshotGate() = default;
    // Decides from the verdict of the refresh of `verdict.sheet` (its clock reading and the
    // rules of kRecordRules) whether a snapshot is due and records it; says what it did. Raises
    // for a sheet that has no history, and passes on a recorder's failure.
    virtual Recording run(const RefreshVerdict& verdict) = 0;
};

class HistoryRecorder {
public:
    virtual ~HistoryRecorder() = default;
    // Records the snapshot of the trading day `myDate`; raises on any failure.
    virtual void run(const DateTime& myDate) = 0;
};

}  // namespace tarnivex
