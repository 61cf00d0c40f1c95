#include "updaters/quote_steps.hpp"

namespace tarnivex {

CellValue value_or_blank(const QuoteRecord& record, const std::string& key) {
    const QuoteValue* value = record.find(key);
    return value ? to_cell(*value) : CellValue::blank();
}

std::vector<CellValue> column_of(const ValueBlock& rows, std::size_t index) {
    std::vector<CellValue> out;
    out.reserve(rows.size());
    for (const ValueRow& row : rows) out.push_back(row[index]);
    return out;
}

}  // namespace tarnivex
