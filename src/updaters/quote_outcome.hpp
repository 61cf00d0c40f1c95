#pragma once
// What the quote step of one row came to, and the verdicts of the run's refreshes for the
// closing box. A failure of the service or the network (no connection, a refusal, the breaker)
// is told apart from a ticker the service confirmed it does not know: the first may pass by
// the next run and the row keeps what it showed, the second is the ticker's own.
#include <optional>
#include <string>
#include <vector>

#include "history/verdict.hpp"
#include "market/market_data.hpp"

namespace tarnivex {

struct QuoteAttempt {
    std::optional<QuoteRecord> record;
    bool service_failed = false;  // no record, for a reason of the service or the network
    std::string failure;          // the description, when there is no record
    FailureKind kind = FailureKind::other;  // the failure's kind, as the client reported it
};

// One ticker's quote step, the one fetch its row's cells all come from: any failure to obtain
// the record is caught here.
QuoteAttempt attempt_quote(MarketData& market, const Symbol& symbol, QuoteFields fields);


// The row's verdict: priced, without a price, kept (the quote failed) or unknown. `written` are
// the record keys the sheet writes; those the record lacks are noted as missing.
RowVerdict row_verdict(const Symbol& symbol, bool held, const QuoteAttempt& attempt,
                       const std::vector<const char*>& written);

// The verdicts of the run's refreshes, in the order they ran, with what the gate did with each
// of the two that have a history.
class RefreshReport {
public:
    struct Entry {
        RefreshVerdict verdict;
        std::optional<Recording> recording;
    };
    void note(RefreshVerdict verdict, std::optional<Recording> recording = std::nullopt) {
        entries_.push_back(Entry{std::move(verdict), std::move(recording)});
    }
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace tarnivex
