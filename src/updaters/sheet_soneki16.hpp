#pragma once
// The profit-and-loss sheet ("損益管理"): the price and the sector of every listed ticker
// with a quantity, the rate in A2, a row whose quote failed kept as it showed; then the
// refresh's verdict to the daily snapshot gate, which decides whether the day is recorded.
#include "updaters/services.hpp"
#include "updaters/sheet_updater.hpp"

namespace tarnivex {

class sheet_soneki16 : public SheetUpdater {
public:
    explicit sheet_soneki16(SnapshotUpdaterServices services) : s_(services) {}
    void run(Price price) override;

private:
    SnapshotUpdaterServices s_;
};

}  // namespace tarnivex
