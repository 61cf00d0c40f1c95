#pragma once
// The cells of the updaters' rows taken from a ticker's one quote record, where a missing key
// gives the blank for that cell only.
#include <string>
#include <vector>

#include "market/market_data.hpp"
#include "workbook/cell_value.hpp"

namespace tarnivex {

// The value under `key` as the service gave it, or the blank when the record lacks it.
CellValue value_or_blank(const QuoteRecord& record, const std::string& key);

// The column's values of a list of rows, for one column write.
std::vector<CellValue> column_of(const ValueBlock& rows, std::size_t index);

}  // namespace tarnivex
