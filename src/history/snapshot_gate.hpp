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
    // Decides from the verdict of the refresh of `verdict.sheet` (its readings and the rules of
    // kRecordRules) whether a snapshot is due and records it; says what it did, "recorded" only
    // when the recorder wrote a row. Raises
    // for a sheet that has no history, and passes on a recorder's failure.
    virtual Recording run(const RefreshVerdict& verdict) = 0;
};

class HistoryRecorder {
public:
    virtual ~HistoryRecorder() = default;
    // Records the snapshot of the trading day `myDate` and says what it wrote and which held
    // rows it left out; raises on any failure.
    virtual Written run(const DateTime& myDate) = 0;
};

}  // namespace tarnivex
