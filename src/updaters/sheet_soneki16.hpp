#pragma once
// The profit-and-loss sheet ("損益管理"): the price and the sector of every listed ticker
// with a quantity, the rate in A2, a row whose quote failed kept as it showed; then the
// refresh's verdict to the daily snapshot gate, which decides whether the day is recorded.
#include <optional>

#include "updaters/services.hpp"
#include "updaters/sheet_updater.hpp"

namespace tarnivex {

class sheet_soneki16 : public SheetUpdater {
public:
    explicit sheet_soneki16(SnapshotUpdaterServices services) : s_(services) {}
    void run(Price price) override;

private:
    // The run's judgment, or one of this refresh's own when it runs outside a run.
    RunJudgment& judgment();

    SnapshotUpdaterServices s_;
    std::optional<RunJudgment> own_;
};

}  // namespace tarnivex
