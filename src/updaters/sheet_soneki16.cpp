#include "updaters/sheet_soneki16.hpp"

#include "updaters/refresh_sheet.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

namespace {

using From = Source::From;

// Cells of a data row, counted from B; the block runs B to AI.
constexpr std::size_t kTicker = 0;    // B
constexpr std::size_t kQuantity = 4;  // F

// Unlike the holdings sheet, an empty quantity cell is still priced here: only a zero or a
// quantity cleared to the empty text leaves the row blank. Held is asked apart (is_held).
bool asked(const ValueRow& row) {
    if (row[kTicker].is_blank()) return false;
    const CellValue& quantity = row[kQuantity];
    if (quantity.is_number() && quantity.number() == 0) return false;
    if (quantity.is_text() && quantity.text().empty()) return false;
    return true;
}

const SheetTable& profit_loss_table() {
    static const SheetTable table{
        names::kProfitLossFilterOff, names::kProfitLossAutoCalcOff, names::kProfitLossSortBefore,
        names::kProfitLossSortAfter,
        CellRef{5, 2}, 35, 0, 0, kQuantity, asked, true, QuoteFields::with_sector,
        // G and AI; a kept row keeps both, its sector with its price.
        {7, 35},
        {
            {{From::record, 0, Field::price}, {From::row, 5}},    // G
            {{From::record, 0, Field::sector}, {From::row, 33}},  // AI
        },
        {Texts::typed, Texts::typed},
        false,
    };
    return table;
}

}  // namespace

void sheet_soneki16::run(Price price) {
    refresh_sheet(profit_loss_table(), RefreshServices{s_.host, s_.market, s_.report, judgment(), &s_.gate}, price);
}

RunJudgment& sheet_soneki16::judgment() {
    if (s_.run) return *s_.run;
    own_.emplace(s_.clock);
    return *own_;
}

}  // namespace tarnivex
