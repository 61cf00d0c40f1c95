#pragma once
// The per-stock history recorder: one row on "個別株推移" for every stock held on
// "損益管理", stamped with the trading date and keyed by month and by year.
#include <string>

#include "history/snapshot_gate.hpp"
#include "workbook/host.hpp"

namespace tarnivex {

struct Kobetukabu2Services {
    SpreadsheetHost& host;
};

// A stock code as the keys spell it: a text unchanged, the empty cell as "", a number in
// its shortest decimal digits, in fixed notation with ".0" when whole for magnitudes from
// 1e-4 up to below 1e16 (7203 gives "7203.0", 100000 "100000.0") and in exponent form
// outside (1e+16, 1e-05).
std::string stock_code_text(const CellValue& code);

class kobetukabu2 : public HistoryRecorder {
public:
    // Rows stay above 100000, where the upward search for the last row starts.
    static constexpr int kSearchFromRow = 100000;

    explicit kobetukabu2(Kobetukabu2Services services) : s_(services) {}
    Written run(const DateTime& myDate) override;

private:
    Kobetukabu2Services s_;
};

}  // namespace tarnivex
