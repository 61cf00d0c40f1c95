#pragma once
// The closing boxes of a run, from the verdicts of its refreshes: the 確認 box always, its
// first line "終了しました", and below it, only when a refresh was not complete, which sheets
// kept their earlier prices and why (the reason said once), the tickers kept and those left
// blank, the named unknown tickers, and whether each day's history was recorded. A sheet that
// got not one quote is an outage: an エラー box with the reason comes first.
#include <optional>
#include <string>

#include "updaters/quote_outcome.hpp"

namespace tarnivex {

struct ClosingBoxes {
    std::optional<std::string> error;  // the エラー box's text, for an outage
    std::string information;           // the 確認 box's text
};

ClosingBoxes closing_boxes(const RefreshReport& report);

}  // namespace tarnivex
