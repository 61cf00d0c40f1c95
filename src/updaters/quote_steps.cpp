#include "updaters/quote_steps.hpp"

#include "common/described.hpp"
#include "common/error.hpp"
#include "market/messages.hpp"

namespace tarnivex {

Symbol handle_at(MarketData& market, const CellValue& ticker, Sheet& sheet, const CellRef& cell) {
    try {
        return market.make_handle(ticker);
    } catch (const MarketError& e) {
        // The market says what of the value it cannot read; the sheet and cell are ours.
        throw MarketError(with_detail(fill(market_texts::kNotATickerAt, {sheet.name(), cell.a1()}), detail_of(e.what())));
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
