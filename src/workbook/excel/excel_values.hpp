#pragma once
// Cell values as Excel's Range.Value holds them: VARIANTs one by one, and a block as one
// two-dimensional SAFEARRAY with 1-based bounds.
#include "common/windows/com.hpp"
#include "workbook/cell_value.hpp"
#include "workbook/host.hpp"

#include <utility>
#include <vector>

namespace tarnivex::excel {

// What a cell reads as: empty, a number (currency and whole numbers too), a date-time,
// a text; a logical as 1 or 0; an error value as its text ("#N/A"). Raises HostError
// naming `where` for a type no cell holds.
CellValue from_variant(const VARIANT& v, const std::string& where);

// What is assigned to a cell: numbers and dates as such, the blank as nothing, texts as
// typed input, except that a text Excel would take for a formula is given a leading
// apostrophe and so stays the literal text. A kept text always gets the apostrophe: Excel
// parses an assigned string as typed input ("TRUE", "7203", "1/2", "#N/A" would change
// type), and the apostrophe is not part of the text the cell then holds.
win::Variant to_variant(const CellValue& value, Texts texts = Texts::typed);

// Range.Value of a rows x columns range: a 2-D array, or a scalar for a single cell.
ValueBlock block_from_variant(const VARIANT& v, int rows, int columns, const std::string& where);
// The cells (row, column from 0) of such a Range.Value that are currency: Value gives them
// cut to four decimals, Value2 in full.
std::vector<std::pair<int, int>> currency_cells(const VARIANT& v, int rows, int columns);
// The row (from 1) of the lowest cell of a one-column Range.Value2 that is not empty; 0
// when every cell is.
int lowest_filled_row(const VARIANT& v, int rows);
// A 2-D VT_ARRAY|VT_VARIANT, bounds 1..rows and 1..columns; the block is rectangular.
win::Variant block_to_variant(const ValueBlock& block, Texts texts = Texts::typed);

}  // namespace tarnivex::excel
