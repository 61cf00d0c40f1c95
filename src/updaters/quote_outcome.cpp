#include "updaters/quote_outcome.hpp"

#include <algorithm>
#include <exception>

#include "common/error.hpp"

namespace tarnivex {

QuoteAttempt attempt_quote(MarketData& market, const Symbol& symbol, QuoteFields fields) {
    QuoteAttempt attempt;
    try {
        attempt.record = market.quote(symbol, fields);
    } catch (const UnknownSymbol& e) {
        attempt.failure = e.what();
    } catch (const std::exception& e) {
        attempt.service_failed = true;
        attempt.failure = e.what();
    }
    return attempt;
}

void QuoteTally::add(const Symbol& symbol, const QuoteAttempt& attempt) {
    ++asked_;
    if (attempt.record) {
        ++obtained_;
        return;
    }
    if (!attempt.service_failed) return;
    if (missed_.empty()) first_reason_ = attempt.failure;
    missed_.insert(symbol.text);
}

void RefreshReport::note(const std::string& sheet, const QuoteTally& tally) {
    if (!tally.service_failed()) return;
    shortfalls_.push_back(Shortfall{sheet, tally.outage(), tally.first_reason()});
    missed_.insert(tally.missed().begin(), tally.missed().end());
}

bool RefreshReport::any_kept() const {
    return std::any_of(shortfalls_.begin(), shortfalls_.end(), [](const Shortfall& s) { return s.kept; });
}

}  // namespace tarnivex
