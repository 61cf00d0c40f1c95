/*
 * Summarizes one sheet's refresh from its row verdicts and decides what keeps the day from being
 * recorded. RefreshVerdict's queries count and list rows by result. kRecordRules pairs each
 * blocker with its test, reason text and retry flag. blocker_of walks that table in order,
 * skipping the market_open rule, which youbi1 judges on its own through rule_of.
 */
#include "history/verdict.hpp"

#include <algorithm>
#include <iterator>

#include "history/messages.hpp"
#include "history/window.hpp"

namespace tarnivex {

bool is_held(const CellValue& quantity) {
    // Blank or numeric zero means not held; any other value, text included, counts as held.
    return !quantity.is_blank() && !(quantity.is_number() && quantity.number() == 0);
}

int RefreshVerdict::count(RowResult result) const {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const RowVerdict& r) { return r.result == result; }));
}

std::vector<std::string> RefreshVerdict::tickers(RowResult result) const {
    std::vector<std::string> out;
    for (const RowVerdict& row : rows) {
        // Keeps first-appearance order and drops repeats, so a ticker on several rows is listed
        // once.
        if (row.result == result && std::find(out.begin(), out.end(), row.ticker) == out.end()) out.push_back(row.ticker);
    }
    return out;
}

std::optional<Trouble> RefreshVerdict::trouble() const {
    for (const RowVerdict& row : rows) {
        if (row.result == RowResult::kept) return row.trouble;
    }
    return std::nullopt;
}

bool RefreshVerdict::kept_whole() const {
    // Unknown rows do not stop this: a sheet whose rows are all kept or confirmed unknown still
    // counts as kept whole.
    return !rows.empty() && count(RowResult::kept) > 0 && count(RowResult::priced) == 0 &&
           count(RowResult::no_price) == 0;
}

bool RefreshVerdict::complete() const {
    // With rows empty, all_of is true, so only rate_came decides.
    return rate_came && std::all_of(rows.begin(), rows.end(), [](const RowVerdict& r) {
               return r.result == RowResult::priced && r.kept_fields.empty();
           });
}

// For example, 3 unknown of 5 distinct is an outage (6 > 5), but 3 of 6 is not (6 is not above 6).
bool not_found_outage(int unknown, int distinct) { return unknown >= 3 && unknown * 2 > distinct; }

namespace {

bool no_reading(const RefreshVerdict& v) { return !v.clock.has_value(); }
bool outside_window(const RefreshVerdict& v) {
    // With no after-reading, the first reading is checked against itself, so only its own window
    // decides.
    return !v.clock || !same_window(*v.clock, v.clock_after.value_or(*v.clock));
}
bool outage(const RefreshVerdict& v) { return v.kept_whole(); }
// A held row's price must come from this run; a confirmed unknown (or a record every route
// answered without a price) is recorded without it. A kept sector or yield holds nothing back.
bool rows_missing(const RefreshVerdict& v) {
    return std::any_of(v.rows.begin(), v.rows.end(),
                       [](const RowVerdict& r) { return r.held && r.result == RowResult::kept; });
}
bool rate_failed(const RefreshVerdict& v) { return !v.rate_came; }
bool rate_not_written(const RefreshVerdict& v) { return v.rate_came && !v.rate_written; }

}  // namespace

const RecordRule kRecordRules[8] = {
    {Blocker::no_reading, no_reading, messages::kBecauseNoReading, false},
    {Blocker::market_open, outside_window, messages::kBecauseMarketOpen, true},
    {Blocker::outage, outage, messages::kBecauseQuotesMissing, true},
    {Blocker::rows_missing, rows_missing, messages::kBecauseQuotesMissing, true},
    {Blocker::rate_failed, rate_failed, messages::kBecauseRateFailed, true},
    {Blocker::rate_not_written, rate_not_written, messages::kBecauseRateNotWritten, false},
    {Blocker::nothing_written, nullptr, messages::kBecauseNothingWritten, false},
    {Blocker::none, nullptr, "", false},
};

const RecordRule& rule_of(Blocker blocker) {
    for (const RecordRule& rule : kRecordRules) {
        if (rule.blocker == blocker) return rule;
    }
    // A blocker not in the table falls back to the final none entry.
    return kRecordRules[std::size(kRecordRules) - 1];
}

Blocker blocker_of(const RefreshVerdict& verdict) {
    for (const RecordRule& rule : kRecordRules) {
        // Rules with a null test are judged after the recorder runs, so they are skipped here.
        if (rule.blocker == Blocker::market_open || !rule.breaks) continue;
        if (rule.breaks(verdict)) return rule.blocker;
    }
    return Blocker::none;
}

}  // namespace tarnivex
