/*
 * begin takes the run's one Japan-time reading and checks the local clock against it. judge adds
 * each refresh's tickers to sets kept for the whole run. It then decides each unknown or priceless
 * ticker once, in decided_, so later sheets reuse that verdict.
 */
#include "history/run_judgment.hpp"

#include <cstdlib>

namespace tarnivex {

namespace {

std::int64_t seconds_of(const DateTime& t) {
    // Used only for the difference of two readings, so no zone is needed.
    return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

DateTime japan_now(Clock& clock) { return from_unix_seconds(clock.unix_seconds_now(), kJapanOffsetSeconds); }

std::optional<DateTime> RunJudgment::begin() {
    if (!first_ && clock_) {
        first_ = japan_now(*clock_);
        // A machine eight hours behind Japan gives 28800 seconds and true; a 30-second skew stays
        // false.
        zone_differs_ = std::llabs(seconds_of(clock_->local_now()) - seconds_of(*first_)) >= 60;
    }
    return first_;
}

void RunJudgment::judge(std::vector<RowVerdict>& rows, const std::vector<Symbol>& symbols, MarketData& market) {
    const std::optional<DateTime> now = begin();
    for (const RowVerdict& row : rows) {
        // The sets grow across calls, so the outage test and another_priced see the run so far,
        // this refresh included.
        asked_.insert(row.ticker);
        if (row.result == RowResult::priced) priced_.insert(row.ticker);
        if (row.result == RowResult::unknown) unknown_.insert(row.ticker);
    }
    const bool outage = not_found_outage(static_cast<int>(unknown_.size()), static_cast<int>(asked_.size()));
    auto another_priced = [&](const std::string& ticker) {
        // With priced_ = {A}, ticker A finds 1 > 1 false, and B finds 1 > 0 true.
        return priced_.size() > (priced_.count(ticker) ? 1u : 0u);
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        RowVerdict& row = rows[i];
        if (row.result != RowResult::unknown && row.result != RowResult::no_price) continue;
        auto decided = decided_.find(row.ticker);
        if (decided == decided_.end()) {
            RowResult result = row.result;
            if (row.result == RowResult::unknown) {
                // symbols must be in the same order as rows.
                const std::optional<DateTime> since = market.unknown_since(symbols[i]);
                const bool earlier_day = since && now && since->date_part() < now->date_part();
                if (outage || !(another_priced(row.ticker) || earlier_day)) result = RowResult::kept;
            } else if (!another_priced(row.ticker)) {
                result = RowResult::kept;
            }
            // Stored on first judgment: a duplicate ticker later in the run keeps it, even after
            // other stocks get priced.
            decided = decided_.emplace(row.ticker, result).first;
        }
        if (decided->second == RowResult::kept) {
            row.trouble = row.result == RowResult::unknown ? Trouble::not_found : Trouble::no_price;
            row.result = RowResult::kept;
            row.missing.clear();
        }
    }
}

}  // namespace tarnivex
