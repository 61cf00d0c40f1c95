#include "market/market_data.hpp"

#include "common/error.hpp"

namespace tarnivex {

CellValue to_cell(const QuoteValue& value) {
    if (const double* d = std::get_if<double>(&value)) return CellValue(*d);
    return CellValue(std::get<std::string>(value));
}

Symbol symbol_from_cell(const CellValue& ticker) {
    if (!ticker.is_text()) throw MarketError("not a ticker symbol: " + ticker.describe());
    std::string_view text = ticker.text();
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (text.empty()) throw MarketError("not a ticker symbol: " + ticker.describe());
    std::string symbol(text);
    for (char& c : symbol) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return Symbol{symbol};
}

}  // namespace tarnivex
