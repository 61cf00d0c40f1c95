#pragma once
// The asset history recorder: one row per trading day on "資産推移", the rate and eight
// figures of row 2 of "保有株管理". A day already recorded as the last row has its values
// overwritten, so a day is recorded once however often the holdings are refreshed.
#include "history/snapshot_gate.hpp"
#include "workbook/host.hpp"

namespace tarnivex {

struct Sisan1Services {
    SpreadsheetHost& host;
};

class sisan1 : public HistoryRecorder {
public:
    // Rows 1 to 15 are the sheet's heading; history rows start at 16 and stay above
    // 10000, where the upward search for the last row starts.
    static constexpr int kFirstRow = 16;
    static constexpr int kSearchFromRow = 10000;

    explicit sisan1(Sisan1Services services) : s_(services) {}
    Written run(const DateTime& myDate) override;

private:
    Sisan1Services s_;
};

}  // namespace tarnivex
