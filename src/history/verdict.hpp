#pragma once
// What one sheet's refresh did, as one value: which rows were priced, which kept what they
// showed because their quote failed (and why), which tickers the service does not know, which
// fields a record lacked, whether the run's rate came, and the one clock reading the refresh
// was made at. The snapshot gate decides from it alone, by kRecordRules, and the closing box
// prints it; nothing else decides whether a day may be recorded.
#include <optional>
#include <string>
#include <vector>

#include "common/failure_kind.hpp"
#include "workbook/date_time.hpp"

namespace tarnivex {

// Why a quote did not come: the failure's own kind, as the market client reported it.
using Trouble = FailureKind;

enum class RowResult {
    priced,    // the record came, with a price
    no_price,  // the record came without a price: the price cell is blank
    kept,      // the quote failed for the service or the network: the row shows what it showed
    unknown,   // the service confirmed it does not know the ticker: blank
};

struct RowVerdict {
    std::string ticker;
    bool held = false;  // a quantity neither empty nor zero: the row counts in the day's figures
    RowResult result = RowResult::priced;
    Trouble trouble = Trouble::server_error;  // for a kept row
    std::vector<std::string> missing;    // record keys the sheet writes that the record lacked
    bool shown_blank = false;  // a kept row whose price cell showed nothing: no price was kept
};

struct RefreshVerdict {
    std::string sheet;
    // The one clock reading, taken before the first quote was asked; absent when the refresh
    // did not get so far.
    std::optional<DateTime> clock;
    bool rate_came = false;
    std::vector<RowVerdict> rows;  // the rows whose quote was asked, in row order

    int count(RowResult result) const;
    std::vector<std::string> tickers(RowResult result) const;
    // The first kept row's trouble; an outage's not_found when every row was kept for it.
    std::optional<Trouble> trouble() const;
    // No row priced or left without a price, and some kept: the sheet shows its earlier prices.
    bool kept_whole() const;
    // Every row priced, the rate came: nothing for the closing box to say of this sheet.
    bool complete() const;
};

// "Not found" for most of a refresh's tickers is the service failing, not a portfolio of
// delisted stocks: more than half of the tickers asked, and at least three.
bool not_found_outage(int unknown, int asked);
// Applies the rule above: every unknown row becomes a kept row for not_found.
void apply_not_found_outage(RefreshVerdict& verdict);

// What keeps a day's history from being recorded, in the order the table tries them.
enum class Blocker {
    none,
    no_reading,    // the refresh made no clock reading (it asked nothing)
    outage,        // the sheet kept all its earlier prices
    rows_missing,  // a held row was neither priced nor confirmed unknown
    rate_failed,   // the run's rate did not come: A2 is an earlier day's
};

struct RecordRule {
    Blocker blocker;
    bool stops_assets;  // the asset row ("資産推移", from the holdings sheet)
    bool stops_stocks;  // the per-stock rows ("個別株推移", from the profit-and-loss sheet)
};

// The one table of rules.
inline constexpr RecordRule kRecordRules[] = {
    {Blocker::no_reading, true, true},
    {Blocker::outage, true, true},
    {Blocker::rows_missing, true, true},
    {Blocker::rate_failed, true, true},
};

// The first rule of kRecordRules the verdict breaks for that history, or Blocker::none.
Blocker blocker_of(const RefreshVerdict& verdict, bool assets);

// What the gate did with a verdict, for the closing box.
struct Recording {
    enum class Status {
        recorded,
        held_back,     // inside the window, kept from recording by a rule
        before_close,  // the reading lay before the US close: live prices, nothing recorded
        window_over,   // the reading lay after the next open: the day's time to record is over
        other_sheet,   // the refreshed sheet is a copy, not one whose history is kept: nothing recorded
    };
    std::string history_sheet;  // "資産推移" or "個別株推移"
    Status status = Status::recorded;
    Blocker blocker = Blocker::none;  // the rule the verdict breaks, also outside the window
    DateTime day;               // the trading day recorded, or that would have been
    std::string from;           // the start of the window, "05:00"
    std::string until;          // the end of the window, "22:30"
    bool until_monday = false;  // on a Saturday or Sunday the window ends on Monday
};

}  // namespace tarnivex
