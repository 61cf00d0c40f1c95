#pragma once
// The market data as the updaters and the rate ask for it: a handle made from a ticker
// cell, the quote record of a handle, a symbol's daily price history.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "workbook/cell_value.hpp"
#include "workbook/date_time.hpp"

namespace tarnivex {

// A record value is written into a sheet as the service gave it: a number or a text.
using QuoteValue = std::variant<double, std::string>;

namespace quote_keys {
inline constexpr const char* kPrice = "regularMarketPrice";
inline constexpr const char* kDividendYield = "dividendYield";  // a fraction: 0.0033 is 0.33 %
inline constexpr const char* kHigh = "fiftyTwoWeekHigh";
inline constexpr const char* kLow = "fiftyTwoWeekLow";
inline constexpr const char* kQuoteType = "quoteType";
inline constexpr const char* kSector = "sector";
inline constexpr const char* kPreviousClose = "previousClose";
}  // namespace quote_keys

class QuoteRecord {
public:
    void set(const std::string& key, QuoteValue value) { values_[key] = std::move(value); }
    // nullptr when the record has no such key: a missing key is not a failure here.
    const QuoteValue* find(const std::string& key) const {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : &it->second;
    }
    const std::map<std::string, QuoteValue>& values() const { return values_; }
    // A key the client could not learn this run (its request failed, its value refused by a
    // range check), as against one the service answered as absent: a sheet keeps its cell for
    // the first and blanks it for the second.
    void mark_unlearned(const std::string& key) { unlearned_.insert(key); }
    bool unlearned(const std::string& key) const { return unlearned_.count(key) > 0; }
    const std::set<std::string>& unlearned_keys() const { return unlearned_; }

private:
    std::map<std::string, QuoteValue> values_;
    std::set<std::string> unlearned_;
};

// The cell value a record value is written as.
CellValue to_cell(const QuoteValue& value);

// The client's handle for one ticker symbol.
struct Symbol {
    std::string text;
    bool operator==(const Symbol&) const = default;
    auto operator<=>(const Symbol&) const = default;
};

// Makes a handle from a ticker cell: a text, trimmed and upper-cased, or a number in its
// shortest digits in fixed notation, without a trailing ".0" (7203 gives "7203", 100000
// "100000"); anything else (empty, blank text, a date) raises MarketError naming the value.
Symbol symbol_from_cell(const CellValue& ticker);

// What a caller will read from the records it asks for; the sector costs the real
// service one more request per symbol, so it is asked for only where it is written.
enum class QuoteFields { market, with_sector };

// One row of a daily price history: the trading date as the service labels it, and
// its close (none on a holiday or a partial bar).
struct DailyBar {
    DateTime date;
    std::optional<double> close;
};

class MarketData {
public:
    virtual ~MarketData() = default;

    // The handle for a ticker cell; raises MarketError for a value that cannot be a
    // symbol. Never talks to the service.
    virtual Symbol make_handle(const CellValue& ticker) = 0;
    // Tells the client every handle a caller is about to ask for, in order, so it can
    // fetch them together. Never raises: a failure shows in the quote() that follows.
    virtual void announce(const std::vector<Symbol>& symbols, QuoteFields fields) = 0;
    // The quote record of a handle; raises MarketError when it cannot be had.
    virtual QuoteRecord quote(const Symbol& symbol, QuoteFields fields) = 0;
    // The Japan-time day on which an earlier run first heard "not found" for this symbol, when the
    // kept answers remember one (a ticker unknown since then is believed delisted); absent
    // otherwise. Never talks to the service.
    virtual std::optional<DateTime> unknown_since(const Symbol&) { return std::nullopt; }
    // The daily bars of a symbol for a period ("7d") at an interval ("1d"), oldest
    // first, one per date; raises MarketError when it cannot be had.
    virtual std::vector<DailyBar> daily_history(const Symbol& symbol, std::string_view period,
                                                std::string_view interval) = 0;
};

}  // namespace tarnivex
