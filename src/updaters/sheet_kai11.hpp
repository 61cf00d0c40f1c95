#pragma once
// The buy-watch sheet ("買いウォッチ"): current and previous price and the 52-week range of every
// listed ticker, the rate in A2.
#include "updaters/services.hpp"
#include "updaters/sheet_updater.hpp"

namespace tarnivex {

class sheet_kai11 : public SheetUpdater {
public:
    explicit sheet_kai11(UpdaterServices services) : s_(services) {}
    void run(Price price) override;

private:
    UpdaterServices s_;
};

}  // namespace tarnivex
