#include "market/market_data.hpp"

#include <cmath>

#include "common/error.hpp"

namespace tarnivex {

CellValue to_cell(const QuoteValue& value) {
    if (const double* d = std::get_if<double>(&value)) return CellValue(*d);
    return CellValue(std::get<std::string>(value));
}

Symbol symbol_from_cell(const CellValue& ticker) {
    // A code typed into a cell becomes a number (7203); it is asked for as the text it shows,
    // and the service answers what it makes of it.
    if (ticker.is_number() && std::isfinite(ticker.number())) {
        std::string text = shortest_decimal(ticker.number());
        if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
        return Symbol{text};
    }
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
