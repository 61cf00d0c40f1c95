#include "market/market_data.hpp"

#include <charconv>
#include <cmath>

#include "common/described.hpp"
#include "common/error.hpp"
#include "market/messages.hpp"

namespace tarnivex {

CellValue to_cell(const QuoteValue& value) {
    if (const double* d = std::get_if<double>(&value)) return CellValue(*d);
    return CellValue(std::get<std::string>(value));
}

namespace {

std::string not_a_ticker(const CellValue& ticker) {
    return with_detail(market_texts::sentence(market_texts::Failure::not_a_ticker),
                       "not a ticker symbol: " + ticker.describe());
}

}  // namespace

Symbol symbol_from_cell(const CellValue& ticker) {
    // A code typed into a cell becomes a number (7203); it is asked for as the digits it
    // shows, in fixed notation as the keys spell it (100000, never 1e+05), and the service
    // answers what it makes of it.
    if (ticker.is_number() && std::isfinite(ticker.number())) {
        char buf[400];  // the shortest fixed digits of any double fit
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, ticker.number(), std::chars_format::fixed);
        if (ec != std::errc()) throw MarketError(not_a_ticker(ticker), FailureKind::not_a_ticker);
        return Symbol{std::string(buf, end)};
    }
    if (!ticker.is_text()) throw MarketError(not_a_ticker(ticker), FailureKind::not_a_ticker);
    std::string_view text = ticker.text();
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (text.empty()) throw MarketError(not_a_ticker(ticker), FailureKind::not_a_ticker);
    std::string symbol(text);
    for (char& c : symbol) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return Symbol{symbol};
}

}  // namespace tarnivex
