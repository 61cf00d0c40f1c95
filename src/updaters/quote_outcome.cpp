/*
 * Turns one ticker's quote fetch into a QuoteAttempt, and that attempt into the row's RowVerdict.
 * attempt_quote catches every failure. A confirmed UnknownSymbol leaves service_failed false, and
 * any other Error or std::exception sets it. row_verdict then makes a service failure kept and a
 * confirmed unknown ticker unknown.
 */
#include "updaters/quote_outcome.hpp"

#include <exception>

#include "common/error.hpp"

namespace tarnivex {

QuoteAttempt attempt_quote(MarketData& market, const Symbol& symbol, QuoteFields fields) {
    QuoteAttempt attempt;
    try {
        attempt.record = market.quote(symbol, fields);
    } catch (const UnknownSymbol& e) {
        attempt.failure = e.what();
        attempt.kind = e.kind();
    } catch (const Error& e) {
        attempt.service_failed = true;
        attempt.failure = e.what();
        attempt.kind = e.kind();
    } catch (const std::exception& e) {
        attempt.service_failed = true;
        // A plain std::exception carries no kind, so kind stays FailureKind::other.
        attempt.failure = e.what();
    }
    return attempt;
}

RowVerdict row_verdict(const Symbol& symbol, bool held, const QuoteAttempt& attempt,
                       const std::vector<const char*>& written) {
    RowVerdict row;
    row.ticker = symbol.text;
    row.held = held;
    if (!attempt.record) {
        row.result = attempt.service_failed ? RowResult::kept : RowResult::unknown;
        if (attempt.service_failed) {
            // Only a service failure records its kind as the row's trouble; an unknown ticker's
            // row carries none.
            row.trouble = attempt.kind;
        }
        return row;
    }
    for (const char* key : written) {
        if (!attempt.record->find(key)) row.missing.emplace_back(key);
    }
    // The missing keys are noted whatever the result; the verdict is priced only when the price
    // key itself came.
    row.result = attempt.record->find(quote_keys::kPrice) ? RowResult::priced : RowResult::no_price;
    return row;
}

}  // namespace tarnivex
