#pragma once
// The run judged as one: its Japan-time reading, taken once before the first request, and what
// the service said of each of the run's distinct tickers. A "not found" or a record without a
// price is believed once the run has seen the service price another stock, or (for "not found")
// when the kept answers say the ticker was unknown on an earlier day too; once judged, a ticker
// stands the same way on every later sheet of the run.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clock/clock.hpp"
#include "history/verdict.hpp"
#include "market/market_data.hpp"

namespace tarnivex {

// Japan time (UTC+9 all year) of the clock's current instant, whatever the machine's zone.
DateTime japan_now(Clock& clock);

class RunJudgment {
public:
    // Without a clock the run makes no reading, and its day is not recorded.
    explicit RunJudgment(Clock* clock) : clock_(clock) {}

    // The run's first reading, taken on the first call and kept: the launcher calls it before
    // the rate is asked, an updater run on its own before its quotes.
    std::optional<DateTime> begin();
    std::optional<DateTime> first() const { return first_; }
    // A further reading, after a refresh's last answer.
    std::optional<DateTime> reading() {
        if (!clock_) return std::nullopt;
        return japan_now(*clock_);
    }
    // The machine's local clock differs from Japan time by a minute or more (read with begin()).
    bool zone_differs() const { return zone_differs_; }

    // Judges one refresh's rows, as they came, against the run so far: an unknown or priceless
    // row that cannot be believed becomes kept (not_found or no_price), and so does every
    // unknown of an outage. `symbols` are the rows' handles, in the same order.
    void judge(std::vector<RowVerdict>& rows, const std::vector<Symbol>& symbols, MarketData& market);

private:
    Clock* clock_;
    std::optional<DateTime> first_;
    bool zone_differs_ = false;
    std::set<std::string> asked_;    // every distinct ticker of the run
    std::set<std::string> priced_;   // those the service priced
    std::set<std::string> unknown_;  // those it answered "not found"
    std::map<std::string, RowResult> decided_;  // the judgment of an unknown or priceless ticker
};

}  // namespace tarnivex
