// The snapshot gate: the weekday table, the strict bounds as "HH:MM:SS" texts, the summer
// period decided on the date to record, the recorder chosen by sheet name.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "common/error.hpp"
#include "history/youbi1.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// at gives a full Japan-time reading, while day gives a date-only DateTime, the form the expected
// recorded dates take.
DateTime at(int y, int mo, int d, int h, int mi, int s) { return DateTime{y, mo, d, h, mi, s}; }
DateTime day(int y, int mo, int d) { return DateTime::date(y, mo, d); }

// now is the refresh's reading in Japan time. recorded is the trading day the gate should write,
// or nullopt when the reading falls outside every recording window.
struct GateCase {
    const char* name;
    DateTime now;
    std::optional<DateTime> recorded;
};

// 2026: 8 March and 1 November are Sundays, so the summer period is 8 March < d < 1 November.
// 2025: both are Saturdays, so it is 9 March < d < 2 November.
const GateCase kCases[] = {
    // Tuesday to Friday in summer: after 05:00:00 and before 22:30:00, yesterday.
    {"summer Wednesday 07:10", at(2026, 7, 15, 7, 10, 0), day(2026, 7, 14)},
    {"summer Wednesday at the close bound", at(2026, 7, 15, 5, 0, 0), std::nullopt},
    {"summer Wednesday just after the close", at(2026, 7, 15, 5, 0, 1), day(2026, 7, 14)},
    {"summer Wednesday just before the open", at(2026, 7, 15, 22, 29, 59), day(2026, 7, 14)},
    {"summer Wednesday at the open bound", at(2026, 7, 15, 22, 30, 0), std::nullopt},
    {"summer Wednesday between the bounds of both seasons", at(2026, 7, 15, 22, 45, 0), std::nullopt},
    {"summer Tuesday records Monday", at(2026, 7, 14, 5, 0, 1), day(2026, 7, 13)},
    {"summer Thursday before the close", at(2026, 7, 16, 4, 59, 59), std::nullopt},
    {"summer Friday records Thursday", at(2026, 7, 17, 22, 29, 59), day(2026, 7, 16)},
    // Tuesday to Friday in winter: after 06:00:00 and before 23:30:00.
    {"winter Wednesday 05:30", at(2026, 1, 14, 5, 30, 0), std::nullopt},
    {"winter Wednesday at the close bound", at(2026, 1, 14, 6, 0, 0), std::nullopt},
    {"winter Wednesday just after the close", at(2026, 1, 14, 6, 0, 1), day(2026, 1, 13)},
    {"winter Wednesday 22:45", at(2026, 1, 14, 22, 45, 0), day(2026, 1, 13)},
    {"winter Wednesday just before the open", at(2026, 1, 14, 23, 29, 59), day(2026, 1, 13)},
    {"winter Wednesday at the open bound", at(2026, 1, 14, 23, 30, 0), std::nullopt},
    {"winter Friday just before midnight", at(2026, 1, 16, 23, 59, 59), std::nullopt},
    // Saturday: after the close only.
    {"summer Saturday 04:59:59", at(2026, 7, 18, 4, 59, 59), std::nullopt},
    {"summer Saturday at the close bound", at(2026, 7, 18, 5, 0, 0), std::nullopt},
    {"summer Saturday just after the close", at(2026, 7, 18, 5, 0, 1), day(2026, 7, 17)},
    {"summer Saturday 22:30:00", at(2026, 7, 18, 22, 30, 0), day(2026, 7, 17)},
    {"winter Saturday 05:30", at(2026, 1, 17, 5, 30, 0), std::nullopt},
    {"winter Saturday just after the close", at(2026, 1, 17, 6, 0, 1), day(2026, 1, 16)},
    // Sunday: always, the Friday two days before.
    {"Sunday at midnight", at(2026, 7, 19, 0, 0, 0), day(2026, 7, 17)},
    {"Sunday just before midnight", at(2026, 7, 19, 23, 59, 59), day(2026, 7, 17)},
    {"winter Sunday noon", at(2026, 1, 18, 12, 0, 0), day(2026, 1, 16)},
    // Monday: before the open only, the Friday three days before.
    {"summer Monday at midnight", at(2026, 7, 20, 0, 0, 0), day(2026, 7, 17)},
    {"summer Monday 05:00:00", at(2026, 7, 20, 5, 0, 0), day(2026, 7, 17)},
    {"summer Monday just before the open", at(2026, 7, 20, 22, 29, 59), day(2026, 7, 17)},
    {"summer Monday at the open bound", at(2026, 7, 20, 22, 30, 0), std::nullopt},
    {"winter Monday 23:00", at(2026, 1, 19, 23, 0, 0), day(2026, 1, 16)},
    {"winter Monday at the open bound", at(2026, 1, 19, 23, 30, 0), std::nullopt},
    // The season is that of the date recorded, not of today.
    // The Monday right after summer time starts: Friday lies in winter, but New York opens at
    // 22:30 that Monday, so the summer bound ends the window; and the Monday right after it
    // ends keeps Friday's summer bound.
    {"Monday right after the 2026 start, just before the summer open", at(2026, 3, 9, 22, 29, 59), day(2026, 3, 6)},
    {"Monday right after the 2026 start, at the summer open", at(2026, 3, 9, 22, 30, 0), std::nullopt},
    {"Monday right after the 2026 start, New York open for half an hour", at(2026, 3, 9, 23, 0, 0), std::nullopt},
    {"Monday right after the 2026 end, just before the summer bound", at(2026, 11, 2, 22, 29, 59), day(2026, 10, 30)},
    {"Monday right after the 2026 end, at the summer bound", at(2026, 11, 2, 22, 30, 0), std::nullopt},
    {"Tuesday after the 2026 start: Monday is summer", at(2026, 3, 10, 5, 30, 0), day(2026, 3, 9)},
    {"Monday right after the 2026 end: Friday is summer", at(2026, 11, 2, 23, 0, 0), std::nullopt},
    {"Tuesday after the 2026 end: Monday is winter", at(2026, 11, 3, 5, 30, 0), std::nullopt},
    {"Saturday 8 March 2025: Friday is winter", at(2025, 3, 8, 5, 30, 0), std::nullopt},
    {"Monday after Sunday 9 March 2025, just before the summer open", at(2025, 3, 10, 22, 29, 59), day(2025, 3, 7)},
    {"Monday after Sunday 9 March 2025, at the summer open", at(2025, 3, 10, 22, 30, 0), std::nullopt},
    {"Monday after Sunday 9 March 2025 at 23:00", at(2025, 3, 10, 23, 0, 0), std::nullopt},
    {"Monday after Sunday 2 November 2025, just before the summer bound", at(2025, 11, 3, 22, 29, 59), day(2025, 10, 31)},
    {"Monday after Sunday 2 November 2025, at the summer bound", at(2025, 11, 3, 22, 30, 0), std::nullopt},
    {"Tuesday 11 March 2025: Monday is summer", at(2025, 3, 11, 5, 30, 0), day(2025, 3, 10)},
    {"Saturday 1 November 2025: Friday is summer", at(2025, 11, 1, 5, 30, 0), day(2025, 10, 31)},
    {"Monday after Sunday 2 November 2025: Friday is summer", at(2025, 11, 3, 23, 0, 0), std::nullopt},
    {"Tuesday 4 November 2025: Monday is winter", at(2025, 11, 4, 22, 45, 0), day(2025, 11, 3)},
    // Across the new year: Friday in the old year, yesterday's year deciding the period.
    {"Monday 4 January 2027", at(2027, 1, 4, 23, 0, 0), day(2027, 1, 1)},
    {"Saturday 2 January 2027", at(2027, 1, 2, 6, 0, 1), day(2027, 1, 1)},
};

// Both recorders append to one shared log, each tagging its entries with its own name. A case can
// then see which recorder ran, with which date, and that the other one stayed silent.
struct GateRig {
    std::vector<std::string> log;
    RecordingRecorder assets{"assets", &log};
    RecordingRecorder stocks{"stocks", &log};
};

}  // namespace

// Every case runs for both recording sheets. The holdings sheet should reach the assets recorder
// and the profit-and-loss sheet the stocks recorder, each given the expected date as text.
TEST(SnapshotGate, RecordsTheRightTradingDayOnlyInsideTheWindow) {
    for (const GateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const char* sheet : {names::kHoldingsSheet, names::kProfitLossSheet}) {
            GateRig rig;
            // The gate's own clock says otherwise: the refresh's reading decides.
            FixedClock clock = FixedClock::japan(at(2026, 7, 15, 12, 0, 0));
            youbi1 gate({clock, rig.assets, rig.stocks});
            // The verdict built by complete_verdict carries c.now as its reading, so only the time
            // rules decide these cases.
            const Recording recording = gate.run(complete_verdict(sheet, c.now));
            EXPECT_EQ(recording.status == Recording::Status::recorded, c.recorded.has_value()) << sheet;
            std::vector<std::string> expected;
            if (c.recorded) {
                expected.push_back(std::string(sheet == std::string(names::kHoldingsSheet) ? "assets " : "stocks ") +
                                   to_text(*c.recorded));
            }
            EXPECT_EQ(rig.log, expected) << sheet;
        }
    }
}

// Summer Wednesday cases: asked at 04:59:58 is still before the close, even though it was answered
// after it. Asked at 22:29:58 and answered at 22:30:03 runs past the open, so the window is over.
// Saturday 23:59 and Sunday 00:01 both record Friday the 17th, so they share one window. Monday
// 22:00 records Friday while Tuesday 06:00 records Monday, so two windows count as over.
TEST(SnapshotGate, RecordsOnlyWhenTheReadingsBeforeAndAfterTheAnswersLieInOneWindow) {
    // The readings the verdict carries decide, never the clock at the time the gate is reached.
    const struct {
        const char* name;
        DateTime before, after;
        Recording::Status status;
    } cases[] = {
        {"asked at 04:59:58, answered at 05:00:03", at(2026, 7, 15, 4, 59, 58), at(2026, 7, 15, 5, 0, 3),
         Recording::Status::before_close},
        {"asked at 22:29:58, answered at 22:30:03", at(2026, 7, 15, 22, 29, 58), at(2026, 7, 15, 22, 30, 3),
         Recording::Status::window_over},
        {"both inside", at(2026, 7, 15, 7, 10, 0), at(2026, 7, 15, 7, 12, 0), Recording::Status::recorded},
        {"Saturday night into Sunday: one window", at(2026, 7, 18, 23, 59, 0), at(2026, 7, 19, 0, 1, 0),
         Recording::Status::recorded},
        {"Monday before the open into Tuesday after the close: two windows", at(2026, 7, 20, 22, 0, 0),
         at(2026, 7, 21, 6, 0, 0), Recording::Status::window_over},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GateRig rig;
        FixedClock clock = FixedClock::japan(at(2026, 7, 15, 12, 0, 0));  // outside: never read
        youbi1 gate({clock, rig.assets, rig.stocks});
        RefreshVerdict verdict = complete_verdict(names::kHoldingsSheet, c.before);
        // clock_after is set separately from the reading given to complete_verdict, so each case
        // controls both ends of the answers independently.
        verdict.clock_after = c.after;
        EXPECT_EQ(gate.run(verdict).status, c.status);
        EXPECT_EQ(rig.log.size(), c.status == Recording::Status::recorded ? 1u : 0u);
    }
}

// Each case changes one thing in an otherwise complete verdict and checks which blocker results,
// if any. Any blocker holds back the recording and leaves the log empty.
TEST(SnapshotGate, RecordsOnlyWhatTheTableOfRulesAllows) {
    const DateTime reading = at(2026, 7, 15, 7, 10, 0);
    auto row = [](const char* ticker, bool held, RowResult result) {
        RowVerdict r;
        r.ticker = ticker;
        r.held = held;
        r.result = result;
        return r;
    };
    struct Case {
        const char* name;
        std::function<void(RefreshVerdict&)> change;
        Blocker blocker;
    };
    const Case cases[] = {
        {"complete", [](RefreshVerdict&) {}, Blocker::none},
        {"a confirmed unknown among priced rows",
         [&](RefreshVerdict& v) { v.rows.push_back(row("ZZZZ", true, RowResult::unknown)); }, Blocker::none},
        {"a held row kept", [&](RefreshVerdict& v) { v.rows.push_back(row("KO", true, RowResult::kept)); },
         Blocker::rows_missing},
        // Every route answered without a price while the run priced others: recorded without it.
        {"a held row without a price",
         [&](RefreshVerdict& v) { v.rows.push_back(row("KO", true, RowResult::no_price)); }, Blocker::none},
        // A kept sector or yield holds nothing back.
        {"a held row that kept its sector",
         [&](RefreshVerdict& v) {
             v.rows.push_back(row("KO", true, RowResult::priced));
             // A priced row that kept an old sector from a failed field still counts as priced, so
             // kept_fields alone never blocks.
             v.rows.back().kept_fields = {"sector"};
         },
         Blocker::none},
        {"the rate came but A2 was not written", [](RefreshVerdict& v) { v.rate_written = false; },
         Blocker::rate_not_written},
        {"a row without a quantity kept",
         [&](RefreshVerdict& v) { v.rows.push_back(row("KO", false, RowResult::kept)); }, Blocker::none},
        {"every row kept",
         [&](RefreshVerdict& v) {
             // clear also drops AAPL and whatever rows complete_verdict supplied. The only row
             // left is kept, which reads as an outage rather than as a row missing.
             v.rows.clear();
             v.rows.push_back(row("KO", true, RowResult::kept));
         },
         Blocker::outage},
        {"the rate failed", [](RefreshVerdict& v) { v.rate_came = false; }, Blocker::rate_failed},
        {"no reading", [](RefreshVerdict& v) { v.clock.reset(); }, Blocker::no_reading},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* sheet : {names::kHoldingsSheet, names::kProfitLossSheet}) {
            GateRig rig;
            FixedClock clock = FixedClock::japan(reading);
            youbi1 gate({clock, rig.assets, rig.stocks});
            RefreshVerdict verdict = complete_verdict(sheet, reading);
            // The priced AAPL row is added before the case's change. Most cases therefore judge
            // their extra row against at least one priced stock.
            verdict.rows.push_back(row("AAPL", true, RowResult::priced));
            c.change(verdict);
            const Recording recording = gate.run(verdict);
            EXPECT_EQ(recording.blocker, c.blocker) << sheet;
            EXPECT_EQ(rig.log.size(), c.blocker == Blocker::none ? 1u : 0u) << sheet;
            EXPECT_EQ(recording.status,
                      c.blocker == Blocker::none ? Recording::Status::recorded : Recording::Status::held_back);
        }
    }
}

// The recorder ran in both cases, but writing 0 rows turns the result into held_back with
// nothing_written. The written count is passed through unchanged.
TEST(SnapshotGate, SaysRecordedOnlyWhenTheRecorderWroteARow) {
    const DateTime reading = at(2026, 7, 15, 7, 10, 0);
    for (const int rows : {0, 1}) {
        GateRig rig;
        rig.assets.answer = Written{rows, {}};
        FixedClock clock = FixedClock::japan(reading);
        youbi1 gate({clock, rig.assets, rig.stocks});
        const Recording recording = gate.run(complete_verdict(names::kHoldingsSheet, reading));
        EXPECT_EQ(rig.log.size(), 1u) << "the recorder ran";
        EXPECT_EQ(recording.status, rows ? Recording::Status::recorded : Recording::Status::held_back);
        EXPECT_EQ(recording.blocker, rows ? Blocker::none : Blocker::nothing_written);
        EXPECT_EQ(recording.written.rows, rows);
    }
}

// Each blocking rule in kRecordRules must give the box a non-empty reason. rule_of must return
// that very table entry, which is checked by address, not by an equal copy.
TEST(RecordRules, EachRuleHasItsTestAndTheReasonTheBoxGives) {
    for (const RecordRule& rule : kRecordRules) {
        if (rule.blocker == Blocker::none) continue;
        SCOPED_TRACE(static_cast<int>(rule.blocker));
        EXPECT_NE(std::string(rule.because), "");
        EXPECT_EQ(&rule_of(rule.blocker), &rule);
        // Only the rule judged on what the recorder wrote has no test of the verdict.
        EXPECT_EQ(rule.breaks == nullptr, rule.blocker == Blocker::nothing_written);
    }
    // A missing reading or an empty table cannot be mended by running again in the window.
    EXPECT_FALSE(rule_of(Blocker::no_reading).retry_helps);
    // A kept held row may be priced on a rerun, so retrying inside the window can still record the
    // day.
    EXPECT_TRUE(rule_of(Blocker::rows_missing).retry_helps);
}

// A failed rate blocks recording inside the window, so the status follows the reading alone. until
// is the end of the window that still records the same day, and until_monday marks a weekend
// reading whose next chance is Monday evening.
TEST(SnapshotGate, SaysUntilWhenARetryStillRecordsTheDay) {
    const struct {
        DateTime reading;
        Recording::Status status;
        const char* until;
        bool monday;
    } cases[] = {
        {at(2026, 7, 15, 22, 20, 0), Recording::Status::held_back, "22:30", false},
        {at(2026, 1, 14, 22, 45, 0), Recording::Status::held_back, "23:30", false},
        {at(2026, 7, 15, 22, 45, 0), Recording::Status::window_over, "22:30", false},
        {at(2026, 7, 15, 4, 30, 0), Recording::Status::before_close, "22:30", false},
        {at(2026, 7, 18, 9, 0, 0), Recording::Status::held_back, "22:30", true},
        {at(2026, 3, 7, 9, 0, 0), Recording::Status::held_back, "22:30", true},  // Saturday before the start
        {at(2026, 1, 17, 9, 0, 0), Recording::Status::held_back, "23:30", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_text(c.reading));
        GateRig rig;
        FixedClock clock = FixedClock::japan(c.reading);
        youbi1 gate({clock, rig.assets, rig.stocks});
        RefreshVerdict verdict = complete_verdict(names::kHoldingsSheet, c.reading);
        // rate_came false is a blocker that rerunning can cure, so held_back is expected inside
        // the window.
        verdict.rate_came = false;
        const Recording recording = gate.run(verdict);
        EXPECT_EQ(recording.status, c.status);
        EXPECT_EQ(recording.until, c.until);
        EXPECT_EQ(recording.until_monday, c.monday);
        EXPECT_EQ(recording.history_sheet, names::kAssetHistorySheet);
        EXPECT_TRUE(rig.log.empty());
    }
}

// The known non-recording sheets throw a ProgramError naming the sheet. This happens both inside
// the window and outside it, and no recorder is touched.
TEST(SnapshotGate, RefusesAnyOtherSheetAtAnyTime) {
    for (const DateTime now : {at(2026, 7, 15, 7, 10, 0), at(2026, 7, 15, 12, 0, 0) /* outside */}) {
        for (const char* sheet : {names::kBuyWatchSheet, names::kSellWatchSheet, names::kTradeHistorySheet}) {
            GateRig rig;
            FixedClock clock = FixedClock::japan(now);
            youbi1 gate({clock, rig.assets, rig.stocks});
            try {
                gate.run(complete_verdict(sheet, now));
                ADD_FAILURE() << "no failure for " << sheet;
            } catch (const ProgramError& e) {
                EXPECT_EQ(e.description(), std::string("未対応のシート名です: ") + sheet);
            }
            EXPECT_TRUE(rig.log.empty());
        }
    }
}

// A copy of a sheet, refreshed as the user asked, has no history: nothing is recorded, and the
// closing box says so (no fatal box after a refresh that went well).
TEST(SnapshotGate, RecordsNothingForACopyOfASheet) {
    // Names outside the known sheets, including a copy's suffixed name and the empty name, are not
    // errors. They end as other_sheet with nothing recorded.
    for (const char* sheet : {"保有株管理 (2)", "損益管理 (2)", ""}) {
        GateRig rig;
        FixedClock clock = FixedClock::japan(at(2026, 7, 15, 7, 10, 0));
        youbi1 gate({clock, rig.assets, rig.stocks});
        const Recording recording = gate.run(complete_verdict(sheet, at(2026, 7, 15, 7, 10, 0)));
        EXPECT_EQ(recording.status, Recording::Status::other_sheet) << sheet;
        EXPECT_TRUE(rig.log.empty()) << sheet;
    }
}

// The start and end of summer are the first Sunday on or after 8 March and 1 November. When 8
// March is a Monday, as in 2027, that gives the 14th. contains excludes both Sundays themselves.
TEST(SnapshotGate, SummerPeriodRunsStrictlyBetweenTheTwoSundays) {
    struct Case {
        int year;
        DateTime start, end;
    } const cases[] = {
        {2025, day(2025, 3, 9), day(2025, 11, 2)},   // 8 March and 1 November on Saturdays
        {2026, day(2026, 3, 8), day(2026, 11, 1)},   // on Sundays: the days themselves
        {2024, day(2024, 3, 10), day(2024, 11, 3)},  // on Fridays
        {2027, day(2027, 3, 14), day(2027, 11, 7)},  // 8 March a Monday, 1 November a Monday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const SummerPeriod p = summer_period(c.year);
        EXPECT_EQ(p.start, c.start);
        EXPECT_EQ(p.end, c.end);
        EXPECT_FALSE(p.contains(c.start));
        EXPECT_TRUE(p.contains(add_days(c.start, 1)));
        EXPECT_TRUE(p.contains(add_days(c.end, -1)));
        EXPECT_FALSE(p.contains(c.end));
    }
}

// The failing recorder throws a ValueError, and gate.run lets it out with that type, rather than
// turning it into a status.
TEST(SnapshotGate, ARecordersFailureTravelsThroughTheGate) {
    struct Failing : HistoryRecorder {
        Written run(const DateTime&) override { throw ValueError("C20 is not a date"); }
    } failing;
    RecordingRecorder stocks;
    FixedClock clock = FixedClock::japan(at(2026, 7, 15, 7, 10, 0));
    youbi1 gate({clock, failing, stocks});
    EXPECT_THROW(gate.run(complete_verdict(names::kHoldingsSheet, at(2026, 7, 15, 7, 10, 0))), ValueError);
}
