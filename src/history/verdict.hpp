#pragma once
// What one sheet's refresh did, as one value: which rows were priced, which kept what they
// showed because their quote failed (and why), which tickers the service does not know, which
// fields kept their cells, whether the run's rate came and was written, and the run's Japan-time
// readings the refresh lies between. The snapshot gate decides from it alone, by kRecordRules,
// and the closing box prints it; nothing else decides whether a day may be recorded.
#include <optional>
#include <string>
#include <vector>

#include "common/failure_kind.hpp"
#include "workbook/cell_value.hpp"
#include "workbook/date_time.hpp"

namespace tarnivex {

// Why a quote did not come: the failure's own kind, as the market client reported it.
using Trouble = FailureKind;

// A quantity neither empty nor zero: the stock is held, and counts in the day's figures. The
// updaters, the verdict and both recorders ask this one question.
bool is_held(const CellValue& quantity);

enum class RowResult {
    priced,    // the record came, with a price
    no_price,  // every route answered without a price, and the run priced another stock: blank
    kept,      // the quote failed, or its "not found" cannot be believed: the row shows what it showed
    unknown,   // the service confirmed it does not know the ticker: blank
};

struct RowVerdict {
    std::string ticker;
    bool held = false;  // is_held: the row counts in the day's figures
    RowResult result = RowResult::priced;
    // For a kept row: the failure's kind; not_found or no_price for an answer the run could
    // not believe.
    Trouble trouble = Trouble::server_error;
    std::vector<std::string> missing;      // record keys the sheet writes that the record lacked
    std::vector<std::string> kept_fields;  // of those, the ones not learned this run: the cell kept
    bool shown_blank = false;  // a kept row whose price cell showed nothing: no price was kept
};

struct RefreshVerdict {
    std::string sheet;
    // The run's first reading in Japan time, taken before its first request; absent when the
    // refresh did not get so far.
    std::optional<DateTime> clock;
    bool rate_came = false;  // the run's rate came
    std::vector<RowVerdict> rows;  // the rows whose quote was asked, in row order
    // A reading in Japan time after the refresh's last answer: the day is recorded only when
    // it lies in the same window as `clock`.
    std::optional<DateTime> clock_after;
    bool rate_written = false;  // A2 was written with this run's rate
    bool zone_differs = false;  // the machine's clock is not on Japan time

    int count(RowResult result) const;
    std::vector<std::string> tickers(RowResult result) const;
    // The first kept row's trouble; an outage's not_found when every row was kept for it.
    std::optional<Trouble> trouble() const;
    // No row priced or left without a price, and some kept: the sheet shows its earlier prices.
    bool kept_whole() const;
    // Every row priced with every field, the rate came: nothing for the closing box to say.
    bool complete() const;
};

// "Not found" for most of a run's distinct tickers is the service failing, not a portfolio of
// delisted stocks: more than half of them, and at least three.
bool not_found_outage(int unknown, int distinct);

// What keeps a day's history from being recorded, in the order the table tries them.
enum class Blocker {
    none,
    no_reading,      // the refresh made no clock reading (it asked nothing)
    outage,          // the sheet kept all its earlier prices
    rows_missing,    // a held row was neither priced nor confirmed unknown
    rate_failed,     // the run's rate did not come: A2 is an earlier day's
    market_open,     // a reading lay outside the window, or the two readings in different ones
    rate_not_written,  // the rate came but A2 was not written with it (an empty table)
    nothing_written,   // the recorder found no row to write
};

struct RecordRule {
    Blocker blocker;
    // The test: true when the verdict breaks the rule. Null for the one rule judged on what the
    // recorder wrote, after it ran.
    bool (*breaks)(const RefreshVerdict& verdict);
    const char* because;  // the reason the closing box gives, "…ため" follows
    bool retry_helps;     // a refresh again inside the window can still record the day
};

// The one table of rules, for the asset row and the per-stock rows alike, in the order tried.
extern const RecordRule kRecordRules[8];

const RecordRule& rule_of(Blocker blocker);

// The first rule of kRecordRules but the window's the verdict breaks, or Blocker::none.
Blocker blocker_of(const RefreshVerdict& verdict);

// A held row a recorder did not write, and why.
struct LeftOut {
    enum class Reason {
        no_price,      // its price cell is blank: the service does not know the stock
        not_a_number,  // a figure of the row is not a number
    };
    std::string ticker;
    Reason reason = Reason::not_a_number;
    std::string cell;  // the cell that is not a number, "V7"
};

// What a recorder wrote: the rows (the asset row counts one, new or overwritten) and the held
// rows it left out.
struct Written {
    int rows = 0;
    std::vector<LeftOut> left_out;
};

// What the gate did with a verdict, for the closing box.
struct Recording {
    enum class Status {
        recorded,
        held_back,     // inside the window, kept from recording by a rule
        before_close,  // the reading lay before the US close: live prices, nothing recorded
        window_over,   // a reading lay after the next open: the day's time to record is over
        other_sheet,   // the refreshed sheet is a copy, not one whose history is kept: nothing recorded
    };
    std::string history_sheet;  // "資産推移" or "個別株推移"
    Status status = Status::recorded;
    Blocker blocker = Blocker::none;  // the rule the verdict breaks, also outside the window
    DateTime day;               // the trading day recorded, or that would have been
    std::string from;           // the start of the window, "05:00"
    std::string until;          // the end of the window, "22:30"
    bool until_monday = false;  // on a Saturday or Sunday the window ends on Monday
    Written written;            // what the recorder wrote, when it ran
};

}  // namespace tarnivex
