#pragma once
// The cells of the updaters' rows taken from a ticker's one quote record, where a missing key
// gives the blank for that cell only.
#include <string>
#include <vector>

#include "market/market_data.hpp"
#include "workbook/a1.hpp"
#include "workbook/cell_value.hpp"
#include "workbook/host.hpp"

namespace tarnivex {

// The market's handle for the ticker in `cell` of `sheet`; a value that cannot be a symbol
// fails with a description naming the sheet and the cell (「売りウォッチ」シートの A6).
Symbol handle_at(MarketData& market, const CellValue& ticker, Sheet& sheet, const CellRef& cell);

// The value under `key` as the service gave it, or the blank when the record lacks it.
CellValue value_or_blank(const QuoteRecord& record, const std::string& key);

// The column's values of a list of rows, for one column write.
std::vector<CellValue> column_of(const ValueBlock& rows, std::size_t index);

}  // namespace tarnivex
