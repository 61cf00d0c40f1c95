#pragma once
// What the quote steps of one sheet's refresh came to: a record per ticker, or why there is
// none. A failure of the service or the network (no connection, a refusal, the breaker) is
// told apart from a ticker the service does not know: the first may pass by the next run
// and leaves the sheet's figures incomplete, the second is the ticker's own.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "market/market_data.hpp"

namespace tarnivex {

struct QuoteAttempt {
    std::optional<QuoteRecord> record;
    bool service_failed = false;  // no record, for a reason of the service or the network
    std::string failure;          // the description, when there is no record
};

// One ticker's quote step: any failure to obtain the record is caught here.
QuoteAttempt attempt_quote(MarketData& market, const Symbol& symbol, QuoteFields fields);

// The attempts of one sheet's rows.
class QuoteTally {
public:
    void add(const Symbol& symbol, const QuoteAttempt& attempt);

    // Some row's record failed for the service's or the network's reason.
    bool service_failed() const { return !missed_.empty(); }
    // Rows were asked for and not one record came, because of the service or the network:
    // the sheet keeps the prices it shows.
    bool outage() const { return asked_ > 0 && obtained_ == 0 && service_failed(); }
    const std::set<std::string>& missed() const { return missed_; }
    const std::string& first_reason() const { return first_reason_; }

private:
    int asked_ = 0;
    int obtained_ = 0;
    std::set<std::string> missed_;  // symbols whose record the service or the network withheld
    std::string first_reason_;
};

// What the run's refreshes tell the closing message: every sheet whose quotes failed for the
// service's or the network's reason.
class RefreshReport {
public:
    struct Shortfall {
        std::string sheet;
        bool kept;  // an outage: nothing was written back, the sheet shows its earlier prices
        std::string reason;
    };

    // Notes the sheet when some of its quotes failed that way; nothing otherwise.
    void note(const std::string& sheet, const QuoteTally& tally);

    const std::vector<Shortfall>& shortfalls() const { return shortfalls_; }
    // Tickers of the run that could not be priced, counted once over all sheets.
    std::size_t missed_tickers() const { return missed_.size(); }
    bool any_kept() const;

private:
    std::vector<Shortfall> shortfalls_;
    std::set<std::string> missed_;
};

}  // namespace tarnivex
