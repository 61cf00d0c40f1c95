#pragma once
// What the launcher runs: one refresh of one sheet (or of all of them) with `price`.
#include <optional>

namespace tarnivex {

// The previous-close USD/JPY rate rounded to two decimals; absent when the service did
// not supply it, and then A2 keeps its value.
using Price = std::optional<double>;

class SheetUpdater {
public:
    virtual ~SheetUpdater() = default;
    virtual void run(Price price) = 0;
};

// The five entries the launcher dispatches to.
struct Updaters {
    SheetUpdater& all;          // zenkousin14
    SheetUpdater& holdings;     // sheet_hoyuukabu16
    SheetUpdater& profit_loss;  // sheet_soneki16
    SheetUpdater& buy_watch;    // sheet_kai11
    SheetUpdater& sell_watch;   // sheet_uri10
};

}  // namespace tarnivex
