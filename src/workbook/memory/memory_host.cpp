/*
 * Each sheet is a sparse map from (row, column) to value, where a missing key is the empty cell,
 * and every ordinary write goes through store, which checks bounds and erases on empty. Texts pass
 * through typed_input before storing; to_store skips that rule for kept texts, and put skips it
 * altogether for fixtures. The runs and jumps test only whether a key exists, so the blank that
 * put_empty_text stores counts as filled. The workbook keeps its sheets in tab order with an
 * active index, and its macros by name, logging each run before the body starts.
 */
#include "workbook/memory/memory_host.hpp"

#include <algorithm>

#include "common/described.hpp"
#include "common/error.hpp"
#include "workbook/memory/messages.hpp"
#include "workbook/messages.hpp"

namespace tarnivex {

// Non-texts pass through unchanged. The empty text becomes the empty cell, so writing it clears
// the cell. parse_decimal decides what reads as a number; the contract tests expect "03" to give 3
// and "-A1" to stay text.
CellValue typed_input(const CellValue& value) {
    if (!value.is_text()) return value;
    if (value.text().empty()) return CellValue();
    if (auto number = parse_decimal(value.text())) return CellValue(*number);
    return value;
}

namespace {
void check_cell(const CellRef& cell) {
    // Valid cells are rows 1 to kMaxRows and columns 1 to kMaxColumns; row 0 or a negative index
    // raises too, and the message names the row and the column.
    if (cell.row < 1 || cell.row > kMaxRows || cell.column < 1 || cell.column > kMaxColumns) {
        throw HostError(fill(messages::kCellOutOfSheet, {std::to_string(cell.row), std::to_string(cell.column)}));
    }
}
}  // namespace

void MemorySheet::store(int row, int column, const CellValue& value) {
    check_cell(CellRef{row, column});
    // An empty value is erased instead of stored, so no key holds the empty cell; put_empty_text
    // writes the map directly and goes around this rule.
    if (value.is_empty()) {
        cells_.erase({row, column});
    } else {
        cells_[{row, column}] = value;
    }
}

void MemorySheet::activate() {
    // The sheet finds itself by pointer identity in the workbook's list; a sheet not in that list
    // leaves the active index as it was.
    for (std::size_t i = 0; i < workbook_.sheets_.size(); ++i) {
        if (workbook_.sheets_[i].get() == this) workbook_.active_ = i;
    }
}

CellValue MemorySheet::read_cell(const CellRef& cell) {
    check_cell(cell);
    return get(cell.row, cell.column);
}

void MemorySheet::write_cell(const CellRef& cell, const CellValue& value) {
    store(cell.row, cell.column, typed_input(value));
}

ValueBlock MemorySheet::read_block(const RangeRef& range) {
    // Checking both corners puts every cell between them on the sheet; the block then has
    // range.rows() rows of range.columns() values, with empty cells included as CellValue().
    check_cell(range.first);
    check_cell(range.last);
    ValueBlock block;
    block.reserve(static_cast<std::size_t>(range.rows()));
    for (int r = range.first.row; r <= range.last.row; ++r) {
        ValueRow row;
        row.reserve(static_cast<std::size_t>(range.columns()));
        for (int c = range.first.column; c <= range.last.column; ++c) row.push_back(get(r, c));
        block.push_back(std::move(row));
    }
    return block;
}

namespace {

// A kept text is stored as it is; the blank still clears the cell.
CellValue to_store(const CellValue& value, Texts texts) {
    // For example, a kept "7203" stays the text "7203", while a typed "7203" becomes the number
    // 7203.
    if (texts == Texts::kept && value.is_text() && !value.text().empty()) return value;
    return typed_input(value);
}

}  // namespace

void MemorySheet::write_column(int column, int first_row, const std::vector<CellValue>& values, Texts texts) {
    // An empty vector writes nothing and checks nothing, not even the first row.
    if (values.empty()) return;
    // Both ends are checked before the first store, so a column that runs off the sheet raises
    // with no cell written.
    check_cell(CellRef{first_row, column});
    check_cell(CellRef{first_row + static_cast<int>(values.size()) - 1, column});
    for (std::size_t i = 0; i < values.size(); ++i) {
        store(first_row + static_cast<int>(i), column, to_store(values[i], texts));
    }
}

void MemorySheet::write_block(const CellRef& top_left, const ValueBlock& block, Texts texts) {
    // Row lengths are all compared before any bounds check or store, so a ragged block raises
    // ValueError with nothing written; a block whose rows are all empty then returns without
    // writing.
    if (block.empty()) return;
    const std::size_t width = block.front().size();
    for (const auto& row : block) {
        if (row.size() != width) throw ValueError(messages::kUnevenBlock);
    }
    if (width == 0) return;
    // Top-left and bottom-right are checked before any store, so a block that runs off the sheet
    // writes none of its cells.
    check_cell(top_left);
    check_cell(CellRef{top_left.row + static_cast<int>(block.size()) - 1,
                       top_left.column + static_cast<int>(width) - 1});
    for (std::size_t r = 0; r < block.size(); ++r) {
        for (std::size_t c = 0; c < width; ++c) {
            store(top_left.row + static_cast<int>(r), top_left.column + static_cast<int>(c),
                  to_store(block[r][c], texts));
        }
    }
}

int MemorySheet::filled_run_down(const CellRef& start) {
    check_cell(start);
    int row = start.row;
    while (row < kMaxRows && cells_.count({row + 1, start.column}) != 0) ++row;
    return row;
}

int MemorySheet::last_filled_row_up(int column, int start_row) {
    check_cell(CellRef{start_row, column});
    // The scan covers every stored cell and does not jump, so hidden rows make no difference here.
    // best starts at 1, the answer when nothing lies above start_row. For example, with C6 and C30
    // filled, a start at row 10000 gives 30 and a start at row 20 gives 6.
    int best = 1;
    for (const auto& [key, value] : cells_) {
        if (key.second == column && key.first < start_row) best = std::max(best, key.first);
    }
    return best;
}

RangeRef MemorySheet::table_from_corner(const CellRef& corner) {
    check_cell(corner);
    int last_row = corner.row;
    // The rows come from the run that starts below the corner, so an empty cell below keeps the
    // table one row high. The columns come from the corner's own row only. For example, B4:D4
    // filled with B5:B6 below gives B4:D6.
    if (corner.row < kMaxRows && cells_.count({corner.row + 1, corner.column}) != 0) {
        last_row = filled_run_down(CellRef{corner.row + 1, corner.column});
    }
    int last_column = corner.column;
    while (last_column < kMaxColumns && cells_.count({corner.row, last_column + 1}) != 0) ++last_column;
    return RangeRef{corner, CellRef{last_row, last_column}};
}

void MemorySheet::put(const CellRef& cell, const CellValue& value) {
    // Only the empty text is changed, to the empty cell, so that store erases it; any other value,
    // including "03" or "=1+1", is stored exactly as given.
    store(cell.row, cell.column, value.is_text() && value.text().empty() ? CellValue() : value);
}

void MemorySheet::put_empty_text(const CellRef& cell) {
    check_cell(cell);
    // Writing the map directly keeps the blank in it, so filled_run_down, last_filled_row_up and
    // table_from_corner treat this cell as filled.
    cells_[{cell.row, cell.column}] = CellValue::blank();
}

CellValue MemorySheet::get(const std::string& a1) const {
    const CellRef cell = CellRef::parse(a1);
    return get(cell.row, cell.column);
}

CellValue MemorySheet::get(int row, int column) const {
    auto it = cells_.find({row, column});
    return it == cells_.end() ? CellValue() : it->second;
}

int MemorySheet::used_rows() const {
    int rows = 0;
    // This is the largest row key, or 0 when the map is empty.
    for (const auto& [key, value] : cells_) rows = std::max(rows, key.first);
    return rows;
}

std::shared_ptr<MemorySheet> MemoryWorkbook::add_sheet(const std::string& name) {
    // The sheet holds a reference to this workbook, so the workbook must outlive every sheet it
    // hands out.
    auto sheet = std::make_shared<MemorySheet>(*this, name);
    sheets_.push_back(sheet);
    return sheet;
}

// A later body under the same name replaces the earlier one.
void MemoryWorkbook::add_macro(const std::string& name, Macro body) { macros_[name] = std::move(body); }

void MemoryWorkbook::add_macros_doing_nothing(const std::vector<std::string>& names) {
    for (const auto& name : names) add_macro(name, [](MemoryWorkbook&, const std::optional<DateTime>&) {});
}

std::vector<std::string> MemoryWorkbook::macro_names_run() const {
    std::vector<std::string> out;
    for (const auto& run : macro_log_) out.push_back(run.name);
    return out;
}

std::shared_ptr<MemorySheet> MemoryWorkbook::memory_sheet(const std::string& name) {
    for (const auto& s : sheets_) {
        // The first sheet in tab order with that name is returned; add_sheet does not refuse a
        // duplicate name.
        if (s->name() == name) return s;
    }
    // The detail is the text Excel's VBA gives for a missing sheet, as the other hosts give theirs.
    throw HostError(with_detail(fill(messages::kNoSheet, {name}), "Subscript out of range"));
}

std::shared_ptr<Sheet> MemoryWorkbook::sheet(const std::string& name) { return memory_sheet(name); }

std::shared_ptr<Sheet> MemoryWorkbook::first_sheet() {
    // active_ starts at 0, so until activate is called the active sheet is the first sheet added.
    if (sheets_.empty()) throw HostError(messages::kNoSheets);
    return sheets_.front();
}

std::shared_ptr<Sheet> MemoryWorkbook::active_sheet() {
    if (sheets_.empty()) throw HostError(messages::kNoSheets);
    return sheets_.at(active_);
}

void MemoryWorkbook::run_macro(const std::string& name, const std::optional<DateTime>& argument) {
    auto it = macros_.find(name);
    if (it == macros_.end()) {
        throw HostError(with_detail(fill(messages::kNoMacro, {name}),
                                    "Cannot run the macro '" + name +
                                        "'. The macro may not be available in this workbook or all macros may be "
                                        "disabled."));
    }
    // The run is logged before the body runs, so a macro that throws still appears in the log, in
    // call order and with its argument.
    macro_log_.push_back(MacroRun{name, argument});
    // Copied: a macro may register or replace macros while it runs.
    Macro body = it->second;
    body(*this, argument);
}

std::shared_ptr<Workbook> MemoryHost::active_workbook() {
    // The call raises until set_active has been given a workbook. After that, every call returns
    // the same object, which is why a new attach sees the settings and full name left by the
    // previous one.
    if (!active_) throw HostError(messages::kNoActiveWorkbook);

    return active_;
}

}  // namespace tarnivex
