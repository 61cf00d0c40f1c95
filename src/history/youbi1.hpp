#pragma once
// The snapshot gate: whether the figures just refreshed are recorded, and for which US
// trading day. The window runs from the US close to its next open, in Japan time, and is
// judged at the refresh's own clock reading; inside it, the verdict's rules decide.
#include <string>

#include "history/snapshot_gate.hpp"
#include "clock/clock.hpp"

namespace tarnivex {

struct Youbi1Services {
    Clock& clock;  // the updaters read it; the gate uses the reading their verdict carries
    HistoryRecorder& assets;  // sisan1, for the holdings sheet
    HistoryRecorder& stocks;  // kobetukabu2, for the profit-and-loss sheet
};

// The US daylight-saving period of a year, both ends excluded: the first Sunday on or
// after 8 March and the first Sunday on or after 1 November.
struct SummerPeriod {
    DateTime start;
    DateTime end;
    bool contains(const DateTime& date) const { return start < date && date < end; }
};
SummerPeriod summer_period(int year);

class youbi1 : public SnapshotGate {
public:
    explicit youbi1(Youbi1Services services) : s_(services) {}
    Recording run(const RefreshVerdict& verdict) override;

private:
    Youbi1Services s_;
};

}  // namespace tarnivex
