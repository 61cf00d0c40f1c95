#include "history/sisan1.hpp"

#include <array>
#include <cstdio>
#include <string>

#include "common/described.hpp"
#include "common/error.hpp"
#include "history/messages.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

namespace {

constexpr int kDateColumn = 3;    // C
constexpr int kYearColumn = 13;   // M
constexpr int kMonthColumn = 14;  // N
constexpr int kSerialColumn = 15; // O
const CellRef kLatestDate{6, 3};  // C6
const CellRef kRate{2, 1};        // A2 of the holdings sheet
constexpr int kFirstValueColumn = 4;  // D
constexpr int kLastValueColumn = 12;  // L

struct ValueSource {
    int history_column;
    CellRef source;  // row 2 of the holdings sheet
};

// The row's value columns and their sources; together they fill D to L.
constexpr std::array<ValueSource, 9> kValues{{
    {8, {2, 1}},    // H <- A2, the rate
    {4, {2, 9}},    // D <- I2
    {5, {2, 10}},   // E <- J2
    {6, {2, 11}},   // F <- K2
    {7, {2, 12}},   // G <- L2
    {9, {2, 15}},   // I <- O2
    {10, {2, 16}},  // J <- P2
    {11, {2, 17}},  // K <- Q2
    {12, {2, 18}},  // L <- R2
}};

std::string zero_padded(int value, int width) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}

// Every source value as a number before the first write, so a cell that is not a number
// leaves no partly written row behind.
std::array<double, 9> read_values(Sheet& holdings) {
    std::array<double, 9> out{};
    for (std::size_t i = 0; i < kValues.size(); ++i) {
        const CellRef& cell = kValues[i].source;
        out[i] = to_number(holdings.read_cell(cell), names::kHoldingsSheet, cell.a1());
    }
    return out;
}

// The nine values of an overwritten day in one block write, D to L of its row: a write that
// fails (Excel staying busy, the workbook closed) leaves the old row whole, never a day mixed
// of two refreshes.
void write_values(Sheet& history, int row, const std::array<double, 9>& values) {
    ValueRow cells(kLastValueColumn - kFirstValueColumn + 1);
    for (std::size_t i = 0; i < kValues.size(); ++i) cells[kValues[i].history_column - kFirstValueColumn] = values[i];
    history.write_block(CellRef{row, kFirstValueColumn}, {cells});
}

// O from M and N as the sheet holds them (the host may have stored the texts as numbers).
void write_serial(Sheet& history, int row) {
    const ValueBlock held = history.read_block(RangeRef{{row, kYearColumn}, {row, kMonthColumn}});
    const double year = to_number(held[0][0], names::kAssetHistorySheet, "M" + std::to_string(row));
    const double month = to_number(held[0][1], names::kAssetHistorySheet, "N" + std::to_string(row));
    history.write_cell(CellRef{row, kSerialColumn}, year * 12 + month);
}

// A new row in one block from C to N, so a failure leaves either no row or a dated row
// with its year and month; O follows from M and N as the sheet holds them (the host may
// have stored the texts as numbers), then C6.
void append_row(Sheet& holdings, Sheet& history, int row, const DateTime& myDate) {
    if (row >= sisan1::kSearchFromRow) {
        throw ProgramError(with_detail(fill(messages::kHistoryFull, {names::kAssetHistorySheet}),
                                       "a new row would reach row " + std::to_string(sisan1::kSearchFromRow) +
                                           ", where the search for the last row starts"));
    }
    const std::array<double, 9> values = read_values(holdings);
    ValueRow cells(kMonthColumn - kDateColumn + 1);
    cells.front() = CellValue(myDate);
    for (std::size_t i = 0; i < kValues.size(); ++i) cells[kValues[i].history_column - kDateColumn] = values[i];
    cells[kYearColumn - kDateColumn] = zero_padded(myDate.year, 4);
    cells[kMonthColumn - kDateColumn] = zero_padded(myDate.month, 2);
    history.write_block(CellRef{row, kDateColumn}, {cells});
    write_serial(history, row);
    history.write_cell(kLatestDate, myDate);
}

// What a write of the day's row that stopped before its end left out: M and N, O, C6.
struct Unfinished {
    bool year_month = false;
    bool serial = false;
    bool latest = false;
};

// Read before the day's values are overwritten, so a failing read leaves the row as it was.
Unfinished unfinished_of(Sheet& history, int row, const DateTime& myDate) {
    const ValueBlock held = history.read_block(RangeRef{{row, kYearColumn}, {row, kSerialColumn}});
    const CellValue latest = history.read_cell(kLatestDate);
    Unfinished u;
    u.year_month = held[0][0].is_blank() || held[0][1].is_blank();
    u.serial = u.year_month || held[0][2].is_blank();
    // C6 still on an earlier day (or empty): the write stopped before it. Anything else in C6
    // is the workbook's, and stays.
    u.latest = latest.is_blank() || (latest.is_date() && latest.date().date_part() < myDate.date_part());
    return u;
}

// The day's row already there but a write of it that stopped (M, N, O or C6 missing): a
// refresh in the window writes what is missing, after D to L.
void complete_row(Sheet& history, int row, const DateTime& myDate, const Unfinished& u) {
    if (u.year_month) {
        history.write_block(CellRef{row, kYearColumn}, {{zero_padded(myDate.year, 4), zero_padded(myDate.month, 2)}});
    }
    if (u.serial) write_serial(history, row);
    if (u.latest) history.write_cell(kLatestDate, myDate);
}

}  // namespace

Written sisan1::run(const DateTime& myDate) {
    const std::shared_ptr<Workbook> workbook = s_.host.active_workbook();
    const std::shared_ptr<Sheet> holdings = workbook->sheet(names::kHoldingsSheet);
    const std::shared_ptr<Sheet> history = workbook->sheet(names::kAssetHistorySheet);

    const int last = history->last_filled_row_up(kDateColumn, kSearchFromRow);
    if (last >= kFirstRow) {
        const CellValue last_date = history->read_cell(CellRef{last, kDateColumn});
        if (!last_date.is_date()) {
            throw ValueError(with_detail(fill(messages::kLastDateNotADate,
                                              {names::kAssetHistorySheet, "C" + std::to_string(last)}),
                                         last_date.describe()));

        }
        if (last_date.date().date_part() == myDate.date_part()) {
            const std::array<double, 9> values = read_values(*holdings);
            const Unfinished unfinished = unfinished_of(*history, last, myDate);
            write_values(*history, last, values);
            complete_row(*history, last, myDate, unfinished);
        } else {
            append_row(*holdings, *history, last + 1, myDate);
        }
        return Written{1, {}};
    }
    // No row yet and no rate on the holdings sheet: nothing to begin the history with.
    if (holdings->read_cell(kRate).is_empty()) return Written{};
    append_row(*holdings, *history, kFirstRow, myDate);
    return Written{1, {}};
}

}  // namespace tarnivex
