#include "history/verdict.hpp"

#include <algorithm>

namespace tarnivex {

int RefreshVerdict::count(RowResult result) const {
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](const RowVerdict& r) { return r.result == result; }));
}

std::vector<std::string> RefreshVerdict::tickers(RowResult result) const {
    std::vector<std::string> out;
    for (const RowVerdict& row : rows) {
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
    return !rows.empty() && count(RowResult::kept) > 0 && count(RowResult::priced) == 0 &&
           count(RowResult::no_price) == 0;
}

bool RefreshVerdict::complete() const {
    return rate_came && count(RowResult::priced) == static_cast<int>(rows.size());
}

bool not_found_outage(int unknown, int asked) { return unknown >= 3 && unknown * 2 > asked; }

void apply_not_found_outage(RefreshVerdict& verdict) {
    if (!not_found_outage(verdict.count(RowResult::unknown), static_cast<int>(verdict.rows.size()))) return;
    for (RowVerdict& row : verdict.rows) {
        if (row.result != RowResult::unknown) continue;
        row.result = RowResult::kept;
        row.trouble = Trouble::not_found;
    }
}

namespace {

bool breaks(const RefreshVerdict& verdict, Blocker blocker) {
    switch (blocker) {
        case Blocker::no_reading: return !verdict.clock.has_value();
        case Blocker::outage: return verdict.kept_whole();
        case Blocker::rows_missing:
            return std::any_of(verdict.rows.begin(), verdict.rows.end(), [](const RowVerdict& r) {
                return r.held && (r.result == RowResult::kept || r.result == RowResult::no_price);
            });
        case Blocker::rate_failed: return !verdict.rate_came;
        case Blocker::none: return false;
    }
    return false;
}

}  // namespace

Blocker blocker_of(const RefreshVerdict& verdict, bool assets) {
    for (const RecordRule& rule : kRecordRules) {
        if ((assets ? rule.stops_assets : rule.stops_stocks) && breaks(verdict, rule.blocker)) return rule.blocker;
    }
    return Blocker::none;
}

}  // namespace tarnivex
