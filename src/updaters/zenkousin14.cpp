#include "updaters/zenkousin14.hpp"

#include "workbook/names.hpp"

namespace tarnivex {

void zenkousin14::run(Price price) {
    const std::shared_ptr<Workbook> workbook = s_.host.active_workbook();
    // The profit-and-loss sheet before the holdings, so one run inside the snapshot window
    // records the per-stock rows and then the asset row.
    const std::pair<const char*, SheetUpdater*> steps[] = {
        {names::kSellWatchSheet, &s_.sell_watch},
        {names::kBuyWatchSheet, &s_.buy_watch},
        {names::kProfitLossSheet, &s_.profit_loss},
        {names::kHoldingsSheet, &s_.holdings},
    };
    for (const auto& [sheet, updater] : steps) {
        workbook->sheet(sheet)->activate();
        updater->run(price);
    }
}

}  // namespace tarnivex
