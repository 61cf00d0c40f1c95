/*
 * Builds the in-memory workbook the tests use, and the helpers that go with it. The constructor
 * adds the sheets in the order velmora_sheet_names gives and registers every listed macro as one
 * that does nothing. It then makes the workbook active in the host. sort_rows_macro builds a macro
 * body that moves whole rows as a sort. complete_verdict, RecordingGate and RecordingRecorder
 * stand in for a refresh's verdict and for the history steps that receive it.
 */
#include "velmora_book.hpp"

#include <algorithm>

#include "common/error.hpp"
#include "workbook/names.hpp"

namespace tarnivex::testing {

const std::vector<std::string>& velmora_sheet_names() {
    static const std::vector<std::string> names{
        names::kTradeHistorySheet, names::kHoldingsSheet,  names::kProfitLossSheet,   names::kBuyWatchSheet,
        names::kSellWatchSheet,    names::kTickerListName, names::kAssetHistorySheet, names::kStockHistorySheet};
    return names;
}

const std::vector<std::string>& velmora_macro_names() {
    static const std::vector<std::string> names{
        names::kHoldingsFilterOff,   names::kHoldingsAutoCalcOff,   names::kHoldingsSortBefore,
        names::kHoldingsSortAfter,   names::kProfitLossFilterOff,   names::kProfitLossAutoCalcOff,
        names::kProfitLossSortBefore, names::kProfitLossSortAfter,  names::kBuyEventsStop,
        names::kBuyEventsResume,     names::kSellEventsStop,        names::kSellEventsResume,
        names::kStockHistoryMacro};
    return names;
}

VelmoraBook::VelmoraBook() {
    for (const auto& name : velmora_sheet_names()) workbook->add_sheet(name);
    workbook->add_macros_doing_nothing(velmora_macro_names());
    host.set_active(workbook);
}

void VelmoraBook::put_row(const std::string& sheet_name, int row, int first_column, const ValueRow& values) {
    auto s = sheet(sheet_name);
    for (std::size_t i = 0; i < values.size(); ++i) s->put(CellRef{row, first_column + static_cast<int>(i)}, values[i]);
}

MemoryWorkbook::Macro sort_rows_macro(std::string sheet_name, int key_column, int first_column, int last_column,
                                      bool descending) {
    // Everything is captured by value, so the body stays valid after this function returns.
    return [=](MemoryWorkbook& workbook, const std::optional<DateTime>&) {
        auto sheet = workbook.memory_sheet(sheet_name);
        // The rows start at row 5. If the key cell there is empty there are no rows, and nothing
        // is read or moved.
        if (sheet->get(5, key_column).is_empty()) return;
        const int last = sheet->filled_run_down(CellRef{5, key_column});
        std::vector<ValueRow> rows;
        for (int r = 5; r <= last; ++r) {
            ValueRow row;
            for (int c = first_column; c <= last_column; ++c) row.push_back(sheet->get(r, c));
            rows.push_back(std::move(row));
        }
        // The key's index within a row: a key_column of 4 with a first_column of 3 gives index 1.
        const std::size_t key = static_cast<std::size_t>(key_column - first_column);
        // stable_sort keeps rows with equal keys in their old order. Two numbers compare by value.
        // Any other pair compares by describe() text, so a number against a text compares as text.
        // Descending swaps the arguments, which keeps the ordering strict.
        std::stable_sort(rows.begin(), rows.end(), [&](const ValueRow& a, const ValueRow& b) {
            auto less = [](const CellValue& x, const CellValue& y) {
                if (x.is_number() && y.is_number()) return x.number() < y.number();
                return x.describe() < y.describe();
            };
            return descending ? less(b[key], a[key]) : less(a[key], b[key]);
        });
        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (int c = first_column; c <= last_column; ++c) {
                sheet->put(CellRef{5 + static_cast<int>(i), c}, rows[i][static_cast<std::size_t>(c - first_column)]);
            }
        }
    };
}

RefreshVerdict complete_verdict(const std::string& sheet, const DateTime& reading) {
    RefreshVerdict verdict{sheet, reading, true, {}};
    verdict.clock_after = reading;
    verdict.rate_written = true;
    return verdict;
}

Recording RecordingGate::run(const RefreshVerdict& verdict) {
    sheets.push_back(verdict.sheet);
    verdicts.push_back(verdict);
    // The verdict is noted before the throw, so a failing run still shows what it was handed.
    if (!fail_with.empty()) throw ProgramError(fail_with);
    return answer;
}

Written RecordingRecorder::run(const DateTime& myDate) {
    dates.push_back(myDate);
    // When several recorders share one log, their labelled dates show the order in which they ran.
    if (shared_log_) shared_log_->push_back(label_ + " " + to_text(myDate));
    return answer;
}

}  // namespace tarnivex::testing
