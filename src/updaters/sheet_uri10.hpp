#pragma once
// The sell-watch sheet ("売りウォッチ"): current and previous price and the 52-week range of every
// listed ticker, the rate in A2.
#include "updaters/services.hpp"
#include "updaters/sheet_updater.hpp"

namespace tarnivex {

class sheet_uri10 : public SheetUpdater {
public:
    explicit sheet_uri10(UpdaterServices services) : s_(services) {}
    void run(Price price) override;

private:
    UpdaterServices s_;
};

}  // namespace tarnivex
