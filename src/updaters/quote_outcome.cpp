#include "updaters/quote_outcome.hpp"

#include <exception>

#include "common/error.hpp"
#include "market/messages.hpp"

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
        attempt.failure = e.what();
    }
    return attempt;
}

Trouble trouble_of(const std::string& description) {
    using market_texts::Failure;
    for (const market_texts::Text& text : market_texts::kTexts) {
        if (description.rfind(text.sentence, 0) != 0) continue;
        switch (text.failure) {
            case Failure::too_many_requests: return Trouble::too_many_requests;
            case Failure::name_blocked:
            case Failure::tls_failed:
            case Failure::unreachable: return Trouble::no_connection;
            case Failure::unreadable: return Trouble::unreadable;
            default: return Trouble::server_error;
        }
    }
    return Trouble::server_error;
}

RowVerdict row_verdict(const Symbol& symbol, bool held, const QuoteAttempt& attempt,
                       const std::vector<const char*>& written) {
    RowVerdict row;
    row.ticker = symbol.text;
    row.held = held;
    if (!attempt.record) {
        row.result = attempt.service_failed ? RowResult::kept : RowResult::unknown;
        if (attempt.service_failed) {
            row.trouble = attempt.kind != FailureKind::other ? attempt.kind : trouble_of(attempt.failure);
        }
        return row;
    }
    for (const char* key : written) {
        if (!attempt.record->find(key)) row.missing.emplace_back(key);
    }
    row.result = attempt.record->find(quote_keys::kPrice) ? RowResult::priced : RowResult::no_price;
    return row;
}

}  // namespace tarnivex
