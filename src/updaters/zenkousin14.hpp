#pragma once
// The update-all sequence: sell watch, buy watch, profit and loss, holdings, each sheet
// activated before its updater runs. The first failure ends the sequence.
#include "updaters/sheet_updater.hpp"
#include "workbook/host.hpp"

namespace tarnivex {

struct Zenkousin14Services {
    SpreadsheetHost& host;
    SheetUpdater& sell_watch;   // sheet_uri10
    SheetUpdater& buy_watch;    // sheet_kai11
    SheetUpdater& profit_loss;  // sheet_soneki16
    SheetUpdater& holdings;     // sheet_hoyuukabu16
};

class zenkousin14 : public SheetUpdater {
public:
    explicit zenkousin14(Zenkousin14Services services) : s_(services) {}
    void run(Price price) override;

private:
    Zenkousin14Services s_;
};

}  // namespace tarnivex
