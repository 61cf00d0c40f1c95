/*
 * Answers market requests from what the test stored, and notes each request. Every call first
 * appends its line to the log, so a request that then throws is still counted. quote and
 * daily_history check in this order: the offline description, then a failure for the symbol or for
 * the history, then the stored answer. A quote with no record raises UnknownSymbol, while a
 * history with none gives an empty list. quotes_asked reads the log back and keeps the symbols of
 * the quote lines.
 */
#include "fake_market.hpp"

#include "common/error.hpp"

namespace tarnivex::testing {

QuoteRecord record(std::initializer_list<std::pair<const std::string, QuoteValue>> values) {
    QuoteRecord r;
    for (const auto& [k, v] : values) r.set(k, v);
    return r;
}

Symbol FakeMarket::make_handle(const CellValue& ticker) { return symbol_from_cell(ticker); }

void FakeMarket::announce(const std::vector<Symbol>& symbols, QuoteFields fields) {
    std::string line = fields == QuoteFields::with_sector ? "announce+sector " : "announce ";
    // The symbols are joined by commas with no space, so two symbols give "announce AAPL,MSFT".
    for (std::size_t i = 0; i < symbols.size(); ++i) line += (i ? "," : "") + symbols[i].text;
    log_.push_back(line);
}

QuoteRecord FakeMarket::quote(const Symbol& symbol, QuoteFields fields) {
    log_.push_back((fields == QuoteFields::with_sector ? "quote+sector " : "quote ") + symbol.text);
    if (!offline_.empty()) throw MarketError(offline_, FailureKind::no_connection);
    // A failure set for a symbol takes precedence over its record: with both set, the quote
    // throws.
    if (auto f = failures_.find(symbol.text); f != failures_.end()) throw MarketError(f->second.first, f->second.second);
    auto it = records_.find(symbol.text);
    if (it == records_.end()) throw UnknownSymbol("Quote not found for symbol: " + symbol.text);
    return it->second;
}

std::vector<DailyBar> FakeMarket::daily_history(const Symbol& symbol, std::string_view period,
                                                std::string_view interval) {
    log_.push_back("history " + symbol.text + " " + std::string(period) + " " + std::string(interval));
    if (!offline_.empty()) throw MarketError(offline_, FailureKind::no_connection);
    if (!history_failure_.empty()) throw MarketError(history_failure_, FailureKind::server_error);
    auto it = histories_.find(symbol.text);
    return it == histories_.end() ? std::vector<DailyBar>{} : it->second;
}

std::vector<std::string> FakeMarket::quotes_asked() const {
    std::vector<std::string> out;
    for (const auto& line : log_) {
        // Both "quote " and "quote+sector " lines start with "quote". What follows the first space
        // is the symbol, so "quote+sector AAPL" gives "AAPL". Announce and history lines are
        // passed over.
        if (line.rfind("quote", 0) == 0) out.push_back(line.substr(line.find(' ') + 1));
    }
    return out;
}

}  // namespace tarnivex::testing
