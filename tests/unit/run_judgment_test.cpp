// The run judged as one: its Japan-time reading, and each distinct ticker's "not found" or
// priceless record believed or kept by what the whole run has seen.
#include <gtest/gtest.h>

#include <vector>

#include "fake_market.hpp"
#include "history/run_judgment.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

const DateTime kWednesday{2026, 7, 15, 7, 10, 0};  // Japan time

RowVerdict row(const std::string& ticker, RowResult result) {
    RowVerdict r;
    r.ticker = ticker;
    r.held = true;
    r.result = result;
    return r;
}

// One refresh's rows, as they came: "P" priced, "U" unknown, "N" no price.
std::vector<RowVerdict> rows_of(const std::vector<std::pair<std::string, char>>& pattern) {
    std::vector<RowVerdict> out;
    for (const auto& [ticker, kind] : pattern) {
        const RowResult result = kind == 'P'   ? RowResult::priced
                                 : kind == 'U' ? RowResult::unknown
                                 : kind == 'N' ? RowResult::no_price
                                               : RowResult::kept;  // 'K': the quote failed
        out.push_back(row(ticker, result));
    }
    return out;
}

std::vector<Symbol> symbols_of(const std::vector<RowVerdict>& rows) {
    std::vector<Symbol> out;
    for (const RowVerdict& r : rows) out.push_back(Symbol{r.ticker});
    return out;
}

// Each refresh's rows after judgment, as "P", "U", "N", or "K" with the kept trouble.
std::vector<std::string> judged(const std::vector<std::vector<std::pair<std::string, char>>>& refreshes,
                                FakeMarket& market) {
    FixedClock clock = FixedClock::japan(kWednesday);
    RunJudgment run(&clock);
    std::vector<std::string> out;
    for (const auto& pattern : refreshes) {
        std::vector<RowVerdict> rows = rows_of(pattern);
        run.judge(rows, symbols_of(rows), market);
        std::string line;
        for (const RowVerdict& r : rows) {
            switch (r.result) {
                case RowResult::priced: line += 'P'; break;
                case RowResult::unknown: line += 'U'; break;
                case RowResult::no_price: line += 'N'; break;
                case RowResult::kept: line += r.trouble == Trouble::not_found ? "k" : r.trouble == Trouble::no_price ? "n" : "K"; break;
            }
        }
        out.push_back(line);
    }
    return out;
}

}  // namespace

TEST(RunJudgment, BelievesAnUnknownOrAPricelessRecordOnlyOnWhatTheWholeRunSaw) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::pair<std::string, char>>> refreshes;
        std::vector<std::string> judged;  // k: kept for "not found", n: kept for no price
        std::vector<std::pair<std::string, DateTime>> unknown_since = {};
    };
    const Case cases[] = {
        {"two unknown, nothing priced: kept", {{{"A", 'U'}, {"B", 'U'}}}, {"kk"}},
        {"one unknown among priced stocks: believed", {{{"A", 'P'}, {"B", 'U'}}}, {"PU"}},
        {"unknown since an earlier day, alone: believed", {{{"A", 'U'}}}, {"U"}, {{"A", DateTime::date(2026, 7, 14)}}},
        {"unknown first today, alone: kept", {{{"A", 'U'}}}, {"k"}, {{"A", DateTime::date(2026, 7, 15)}}},
        {"three of five distinct unknown: an outage", {{{"A", 'P'}, {"B", 'P'}, {"C", 'U'}, {"D", 'U'}, {"E", 'U'}}},
         {"PPkkk"}},
        {"exactly half unknown is no outage",
         {{{"A", 'P'}, {"B", 'P'}, {"C", 'P'}, {"D", 'U'}, {"E", 'U'}, {"F", 'U'}}}, {"PPPUUU"}},
        // Rows are not stocks: one ticker in three lots is one unknown among three.
        {"one stock in three lots", {{{"A", 'P'}, {"B", 'P'}, {"C", 'U'}, {"C", 'U'}, {"C", 'U'}}}, {"PPUUU"}},
        // The run's earlier sheets count: the unknowns of a later sheet are judged against the
        // stocks already priced.
        {"three unknown on a later sheet, among the run's six",
         {{{"A", 'P'}, {"B", 'P'}, {"C", 'P'}}, {{"D", 'U'}, {"E", 'U'}, {"F", 'U'}}}, {"PPP", "UUU"}},
        // Once judged, a ticker stands the same way on every later sheet of the run.
        {"kept on the first sheet, kept on the next",
         {{{"A", 'U'}}, {{"B", 'P'}, {"C", 'P'}, {"A", 'U'}}}, {"k", "PPk"}},
        {"a priceless record alone: kept", {{{"A", 'N'}}}, {"n"}},
        {"a priceless record among priced: blank", {{{"A", 'N'}, {"B", 'P'}}}, {"NP"}},
        {"a failed quote stays kept", {{{"A", 'P'}, {"B", 'K'}}}, {"PK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMarket market;
        for (const auto& [ticker, day] : c.unknown_since) market.set_unknown_since(ticker, day);
        EXPECT_EQ(judged(c.refreshes, market), c.judged);
    }
}

TEST(RunJudgment, TakesOneJapanTimeReadingFromTheInstantWhateverTheMachinesZone) {
    const std::int64_t instant = FixedClock::japan(kWednesday).unix_seconds_now();
    const struct {
        const char* name;
        DateTime local;
        bool differs;
    } cases[] = {
        {"a machine on Japan time", kWednesday, false},
        {"a machine on UTC", DateTime{2026, 7, 14, 22, 10, 0}, true},
        {"a machine on New York time", DateTime{2026, 7, 14, 18, 10, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixedClock clock(c.local, instant);
        RunJudgment run(&clock);
        EXPECT_EQ(run.begin(), kWednesday);
        EXPECT_EQ(run.zone_differs(), c.differs);
    }
}

TEST(RunJudgment, KeepsItsFirstReadingAndReadsAgainAfterTheAnswers) {
    FixedClock early = FixedClock::japan(kWednesday);
    struct Moving : Clock {
        Clock* now;
        DateTime local_now() override { return now->local_now(); }
        std::int64_t unix_seconds_now() override { return now->unix_seconds_now(); }
    } clock;
    clock.now = &early;
    RunJudgment run(&clock);
    ASSERT_EQ(run.begin(), kWednesday);
    FixedClock late = FixedClock::japan(DateTime{2026, 7, 15, 7, 40, 0});
    clock.now = &late;
    EXPECT_EQ(run.begin(), kWednesday) << "the run's reading is taken once";
    EXPECT_EQ(run.reading(), (DateTime{2026, 7, 15, 7, 40, 0}));
    RunJudgment without(nullptr);
    EXPECT_FALSE(without.begin().has_value()) << "no clock, no reading";
}
