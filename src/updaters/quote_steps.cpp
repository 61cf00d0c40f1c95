#include "updaters/quote_steps.hpp"

#include <exception>

namespace tarnivex {

CellValue guarded_cell(MarketData& market, const Symbol& symbol, QuoteFields fields,
                       const std::function<CellValue(const QuoteRecord&)>& step) {
    try {
        return step(market.quote(symbol, fields));
    } catch (const std::exception&) {
        return CellValue::blank();
    }
}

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
