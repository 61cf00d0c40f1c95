#pragma once
// The closing boxes of a run, from the verdicts of its refreshes alone: the 確認 box always, its
// first line "終了しました", and below it, only when something was not complete, what became of
// it, each thing once. A sheet that got not one quote is an outage: an エラー box comes first with
// the reason, those sheets and the advice. A reason and its advice an earlier box of the run
// already gave (the rate box, the dialog's エラー box) are not said again; a ticker is named once,
// under what its row became; a sheet is named only where something happened on it.
#include <optional>
#include <string>
#include <vector>

#include "common/failure_kind.hpp"
#include "updaters/quote_outcome.hpp"

namespace tarnivex {

// What the run's earlier boxes said, and how the chosen refresh ended.
struct EarlierBoxes {
    // The reason and advice of this kind were in the rate box.
    std::optional<FailureKind> rate;
    // The refresh chosen in the dialog was stopped by a failure (the エラー box said so).
    bool stopped = false;
    // The kind whose reason and advice that エラー box gave, when it gave the table's.
    std::optional<FailureKind> stopped_kind;
    // The sheets the stopped refresh was to refresh, in its order.
    std::vector<std::string> chosen_sheets;
};

struct ClosingBoxes {
    std::optional<std::string> error;  // the エラー box's text, for an outage
    std::string information;           // the 確認 box's text
};

ClosingBoxes closing_boxes(const RefreshReport& report, const EarlierBoxes& earlier = {});

// The time of a window's bound as the boxes and the guide write it: "05:00" as 5:00.
std::string clock_text(const std::string& hh_mm);

}  // namespace tarnivex
