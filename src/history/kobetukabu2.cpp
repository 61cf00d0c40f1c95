#include "history/kobetukabu2.hpp"

#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <variant>

#include "common/described.hpp"
#include "common/error.hpp"
#include "history/messages.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

namespace {

const CellRef kCorner{4, 2};  // B4: the heading row of the profit-and-loss table
const CellRef kRate{2, 1};    // A2

// Cells of a table row, counted from B.
constexpr std::size_t kCode = 0;       // B
constexpr std::size_t kQuantity = 4;   // F
constexpr std::size_t kPrice = 5;      // G
constexpr std::size_t kJ = 8;          // J
constexpr std::size_t kK = 9;          // K
constexpr std::size_t kU = 19;         // U
constexpr std::size_t kV = 20;         // V

// A cell the table must reach; a narrower table is a failure, not a skipped row.
const CellValue& cell_of(const ValueRow& row, std::size_t index) {
    if (index >= row.size()) {
        throw ValueError(with_detail(fill(messages::kTableTooNarrow, {names::kProfitLossSheet}),
                                     "the table from B4 ends at column " +
                                         column_letters(2 + static_cast<int>(row.size()) - 1) +
                                         " but must reach column V"));
    }
    return row[index];
}

// The history row of one stock, or why it is left out: a blank price (the service does not
// know the stock this run) or another figure that is not a number, named by its cell.
std::variant<ValueRow, LeftOut> history_row(const ValueRow& row, int sheet_row, const DateTime& myDate, double rate,
                                            int serial) {
    double figures[6];
    const std::size_t sources[6] = {kQuantity, kPrice, kJ, kK, kU, kV};
    const CellValue& code = cell_of(row, kCode);
    const std::string code_text = stock_code_text(code);
    for (int i = 0; i < 6; ++i) {
        const CellValue& value = cell_of(row, sources[i]);
        try {
            figures[i] = to_number(value, "");
        } catch (const ValueError&) {
            if (sources[i] == kPrice && value.is_blank()) return LeftOut{code_text, LeftOut::Reason::no_price, ""};
            return LeftOut{code_text, LeftOut::Reason::not_a_number,
                           column_letters(2 + static_cast<int>(sources[i])) + std::to_string(sheet_row)};
        }
    }
    return ValueRow{
        CellValue(myDate.date_part()),
        code.is_empty() ? CellValue::blank() : code,
        figures[0], figures[1], figures[2], figures[3],
        rate,
        figures[4], figures[5],
        myDate.year,
        serial,
        code_text + std::to_string(serial),
        code_text + std::to_string(myDate.year),
    };
}

// The shortest digits that read back as the same double, in fixed notation from 1e-4 up to
// below 1e16 (a whole number with ".0") and in exponent form outside, where fixed digits
// would run long: 100000 gives "100000.0", 1e16 gives "1e+16", 0.00001 gives "1e-05".
// Zero has no magnitude to place and reads as "0.0".
std::string code_number_text(double value) {
    const double magnitude = std::fabs(value);
    const bool fixed = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    char buf[400];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, fixed ? std::chars_format::fixed : std::chars_format::scientific);
    std::string out(buf, ec == std::errc() ? end : buf);
    if (fixed && out.find('.') == std::string::npos) out += ".0";
    return out;
}

}  // namespace

std::string stock_code_text(const CellValue& code) {
    if (code.is_empty()) return "";
    if (code.is_text()) return code.text();
    if (code.is_number()) return code_number_text(code.number());
    return to_text(code.date());
}

Written kobetukabu2::run(const DateTime& myDate) {
    const std::shared_ptr<Workbook> workbook = s_.host.active_workbook();
    const std::shared_ptr<Sheet> profit_loss = workbook->sheet(names::kProfitLossSheet);
    const std::shared_ptr<Sheet> history = workbook->sheet(names::kStockHistorySheet);

    workbook->run_macro(names::kStockHistoryMacro, myDate.date_part());

    RangeRef table;
    try {
        table = profit_loss->table_from_corner(kCorner);
    } catch (const std::exception&) {
        return {};  // no table to record: nothing written, nothing reported
    }
    const ValueBlock block = profit_loss->read_block(table);

    std::vector<std::pair<const ValueRow*, int>> held;  // the row and its sheet row
    for (std::size_t r = 1; r < block.size(); ++r) {
        if (!is_held(cell_of(block[r], kQuantity))) continue;
        held.emplace_back(&block[r], table.first.row + static_cast<int>(r));
    }
    if (held.empty()) return {};

    const int serial = myDate.year * 12 + myDate.month;
    const CellValue rate_cell = profit_loss->read_cell(kRate);
    const double rate = rate_cell.is_blank() ? 0.0 : to_number(rate_cell, names::kProfitLossSheet, "A2");

    Written written;
    ValueBlock rows;
    for (const auto& [row, sheet_row] : held) {
        auto built = history_row(*row, sheet_row, myDate, rate, serial);
        if (auto* left_out = std::get_if<LeftOut>(&built)) {
            written.left_out.push_back(std::move(*left_out));
        } else {
            rows.push_back(std::move(std::get<ValueRow>(built)));
        }
    }
    if (rows.empty()) return written;

    const int first = history->last_filled_row_up(1, kSearchFromRow) + 1;
    const int last = first + static_cast<int>(rows.size()) - 1;
    if (last >= kSearchFromRow) {
        throw ProgramError(with_detail(fill(messages::kHistoryFull, {names::kStockHistorySheet}),
                                       std::to_string(rows.size()) + " new rows from row " + std::to_string(first) +
                                           " would reach row " + std::to_string(kSearchFromRow) +
                                           ", where the search for the last row starts"));

    }
    history->write_block(CellRef{first, 1}, rows);
    written.rows = static_cast<int>(rows.size());
    return written;
}

}  // namespace tarnivex
