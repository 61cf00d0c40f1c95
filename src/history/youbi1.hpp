#pragma once
// The snapshot gate: whether the figures just refreshed are recorded, and for which US
// trading day. The window runs from the US close to its next open, in Japan time, and is
// judged at the run's reading before its first request and the refresh's after its last
// answer; both must lie in the same window, and the verdict's other rules must hold.
#include <string>

#include "history/snapshot_gate.hpp"
#include "history/window.hpp"
#include "clock/clock.hpp"

namespace tarnivex {

struct Youbi1Services {
    Clock& clock;  // the run reads it; the gate uses the readings the verdict carries
    HistoryRecorder& assets;  // sisan1, for the holdings sheet
    HistoryRecorder& stocks;  // kobetukabu2, for the profit-and-loss sheet
};

class youbi1 : public SnapshotGate {
public:
    explicit youbi1(Youbi1Services services) : s_(services) {}
    Recording run(const RefreshVerdict& verdict) override;

private:
    Youbi1Services s_;
};

}  // namespace tarnivex
