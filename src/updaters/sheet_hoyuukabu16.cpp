#include "updaters/sheet_hoyuukabu16.hpp"

#include "updaters/refresh_sheet.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

namespace {

using From = Source::From;

// Cells of a data row, counted from B; the block runs B to X.
constexpr std::size_t kQuantity = 4;  // F

// A row of no quantity (zero, the empty cell or the empty text) is cleared, not asked.
bool asked(const ValueRow& row) { return is_held(row[kQuantity]); }

const SheetTable& holdings_table() {
    static const SheetTable table{
        names::kHoldingsFilterOff, names::kHoldingsAutoCalcOff, names::kHoldingsSortBefore, names::kHoldingsSortAfter,
        CellRef{5, 2}, 24, 0, 0, kQuantity, asked, true, QuoteFields::market,
        // B, D, E and X carry what the row held, written back as read (a text stays a text);
        // a kept row keeps its G and U.
        {2, 4, 5, 7, 21, 24},
        {
            {{From::row, 0}, {From::row, 0}},                      // B
            {{From::row, 2}, {From::row, 2}},                      // D
            {{From::row, 3}, {From::row, 3}},                      // E
            {{From::record, 0, Field::price}, {From::row, 5}},     // G
            {{From::record, 0, Field::yield}, {From::row, 19}},    // U
            {{From::row, 22}, {From::row, 22}},                    // X
        },
        {Texts::kept, Texts::kept, Texts::kept, Texts::typed, Texts::typed, Texts::kept},
        false,
    };
    return table;
}

}  // namespace

void sheet_hoyuukabu16::run(Price price) {
    refresh_sheet(holdings_table(), RefreshServices{s_.host, s_.market, s_.report, judgment(), &s_.gate}, price);
}

RunJudgment& sheet_hoyuukabu16::judgment() {
    if (s_.run) return *s_.run;
    own_.emplace(s_.clock);
    return *own_;
}

}  // namespace tarnivex
