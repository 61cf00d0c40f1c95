/*
 * Answers quotes and currency history from the fixed sample ticker table and counts announced
 * tickers and quote calls for the caller to report. Table symbols get a full record, the currency
 * pair gets only a previous close, and any other symbol throws MarketError.
 */
#include "sample_market.hpp"

#include "common/error.hpp"
#include "sample_workbook.hpp"

namespace tarnivex::sample {

void SampleMarket::announce(const std::vector<Symbol>& symbols, QuoteFields) {
    announced_ += static_cast<int>(symbols.size());
}

QuoteRecord SampleMarket::quote(const Symbol& symbol, QuoteFields fields) {
    ++quotes_;
    // This is a linear search over the table on each call, and the first matching entry wins.
    for (const SampleTicker& t : sample_tickers()) {
        if (symbol.text != t.symbol) continue;
        QuoteRecord r;
        r.set(quote_keys::kPrice, t.price);
        // A zero yield is left unset rather than written as 0.
        if (t.dividend_yield > 0) r.set(quote_keys::kDividendYield, t.dividend_yield);
        r.set(quote_keys::kLow, t.low52);
        r.set(quote_keys::kHigh, t.high52);
        r.set(quote_keys::kQuoteType, t.fund ? "ETF" : "EQUITY");
        // The sector is set only when asked for with_sector, and never for a fund.
        if (fields == QuoteFields::with_sector && !t.fund) r.set(quote_keys::kSector, t.sector);
        // The previous close is 0.5% below the price: a price of 100 gives 99.5.
        r.set(quote_keys::kPreviousClose, t.price * 0.995);
        return r;
    }
    if (symbol.text == "USDJPY=X") {
        QuoteRecord r;
        r.set(quote_keys::kPreviousClose, 154.331);
        return r;
    }
    throw MarketError("Quote not found for symbol: " + symbol.text);
}

std::vector<DailyBar> SampleMarket::daily_history(const Symbol& symbol, std::string_view, std::string_view) {
    if (symbol.text != "USDJPY=X") throw MarketError("No data found for symbol: " + symbol.text);
    std::vector<DailyBar> bars;
    // Walks from seven days before today up to yesterday, oldest first, and skips days whose
    // weekday() is 5 or more. The rate is 154.959 seven days back and 154.137 one day back. The
    // period and interval are ignored.
    for (int back = 7; back >= 1; --back) {
        const DateTime day = add_days(today_, -back);
        if (weekday(day) >= 5) continue;  // no weekend bars
        bars.push_back(DailyBar{day, 154.0 + back * 0.137});
    }
    return bars;
}

}  // namespace tarnivex::sample
