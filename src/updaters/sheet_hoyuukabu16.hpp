#pragma once
// The holdings sheet ("保有株管理"): the price and dividend yield of every held ticker, the
// rate in A2, rows of no quantity cleared, a row whose quote failed kept as it showed; then
// the refresh's verdict to the daily snapshot gate, which decides whether the day is recorded.
#include <optional>

#include "updaters/services.hpp"
#include "updaters/sheet_updater.hpp"

namespace tarnivex {

class sheet_hoyuukabu16 : public SheetUpdater {
public:
    explicit sheet_hoyuukabu16(SnapshotUpdaterServices services) : s_(services) {}
    void run(Price price) override;

private:
    // The run's judgment, or one of this refresh's own when it runs outside a run.
    RunJudgment& judgment();

    SnapshotUpdaterServices s_;
    std::optional<RunJudgment> own_;
};

}  // namespace tarnivex
