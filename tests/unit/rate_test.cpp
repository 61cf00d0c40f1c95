// The previous-close USD/JPY rate: its target date, its fallback, its rounding, its
// failure message.
#include <gtest/gtest.h>

#include "fake_market.hpp"
#include "fake_ui.hpp"
#include "launcher/rate.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {
// Seconds since 1970-01-01 UTC for a UTC wall-clock time, so the cases can state instants
// directly. For example, utc(2026, 12, 15, 1, 0) is 01:00 UTC on Tuesday, which is 10:00 the same
// Tuesday in Japan (UTC+9).
std::int64_t utc(int y, int m, int d, int h, int mi) {
    return days_from_civil(y, m, d) * 86400 + h * 3600 + mi * 60;
}
}  // namespace

// The target is the last weekday before today's date in Japan. Saturday, Sunday and Monday all go
// back to Friday, because no weekday closes in between.
TEST(RateTargetDate, IsTheTradingDayBeforeInJapan) {
    struct Case {
        const char* name;
        std::int64_t now;
        DateTime target;
    };
    const Case cases[] = {
        {"Tuesday", utc(2026, 12, 15, 1, 0), DateTime::date(2026, 12, 14)},
        {"Wednesday", utc(2026, 12, 16, 1, 0), DateTime::date(2026, 12, 15)},
        {"Saturday", utc(2026, 12, 19, 1, 0), DateTime::date(2026, 12, 18)},
        {"Sunday", utc(2026, 12, 20, 1, 0), DateTime::date(2026, 12, 18)},
        {"Monday", utc(2026, 12, 21, 1, 0), DateTime::date(2026, 12, 18)},
        // 16:00 UTC on Monday is already Tuesday 01:00 in Japan: the target is Monday.
        {"late UTC Monday", utc(2026, 12, 14, 16, 0), DateTime::date(2026, 12, 14)},
        // 14:59 UTC on Sunday is still Sunday 23:59 in Japan.
        {"Sunday night", utc(2026, 12, 20, 14, 59), DateTime::date(2026, 12, 18)},
    };
    // Each case names itself, so a failing row is shown by its label rather than by its raw
    // seconds.
    for (const auto& c : cases) EXPECT_EQ(rate_target_date(c.now), c.target) << c.name;
}

// 147.125, 0.125 and -0.125 are exact in binary, so they are true ties, and each rounds to the
// even hundredth: 147.12, 0.12, -0.12. 147.375 goes up to 147.38 because 8 is even.
TEST(RoundToHundredths, ExactTiesGoToEven) {
    const std::pair<double, double> cases[] = {
        {147.125, 147.12}, {147.126, 147.13}, {147.135, 147.13}, {147.375, 147.38}, {147.0, 147.0},
        {0.125, 0.12},     {-0.125, -0.12},   {156.499, 156.5},   {149.994, 149.99}, {149.995, 150.0},
    };
    // Near-ties follow the double's exact value: 147.135 is stored just below the halfway
    // point, 149.995 just above it.
    for (const auto& [in, out] : cases) EXPECT_EQ(round_to_hundredths(in), out) << in;
}

// The fixed clock is 19:00 on 15 December in New York and 00:00 UTC on the 16th, which is
// Wednesday 09:00 in Japan. The target date is therefore Tuesday the 15th, whatever the local time
// says.
class RateTest : public ::testing::Test {
protected:
    FakeMarket market;
    FakeUi ui;
    // A Wednesday morning in Japan, from a machine whose own zone is New York's.
    FixedClock clock{DateTime{2026, 12, 15, 19, 0, 0}, utc(2026, 12, 16, 0, 0)};
};

// The rows on either side of the 15th show that the Tuesday row is picked by its date, not because
// it is the last or the nearest row. Its close, 152.346, rounds to 152.35.
TEST_F(RateTest, TakesTheCloseOfTheTargetDateRow) {
    market.set_history("USDJPY=X", {{DateTime::date(2026, 12, 14), 151.0},
                                    {DateTime::date(2026, 12, 15), 152.346},
                                    {DateTime::date(2026, 12, 16), 153.0}});
    EXPECT_EQ(previous_close_rate(market, clock, ui), 152.35);
    // When the target row has a close, the history request is the only market call, and no quote
    // is fetched.
    EXPECT_EQ(market.log(), (std::vector<std::string>{"history USDJPY=X 7d 1d"})) << "no quote asked";
    EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(RateTest, TheRunsReadingGivesTheTargetDateNotALaterLookAtTheClock) {
    // The run read Tuesday 23:59:59 in Japan; the clock has moved on to Wednesday since.
    market.set_history("USDJPY=X", {{DateTime::date(2026, 12, 14), 151.0},
                                    {DateTime::date(2026, 12, 15), 152.346}});
    // The optional fourth argument is the run's own reading. Tuesday 23:59:59 in Japan targets
    // Monday the 14th, which gives 151.0, even though the clock already points to Tuesday's row.
    EXPECT_EQ(previous_close_rate(market, clock, ui, DateTime{2026, 12, 15, 23, 59, 59}), 151.0)
        << "Monday's close, the day the run records";
}

TEST_F(RateTest, FallsBackToPreviousCloseWhenTheTargetHasNoRowOrNoClose) {
    // Three ways to miss the Tuesday row: no rows at all, only Monday's row, or a Tuesday row with
    // no close. Each falls back to the quote's previousClose, an exact tie that rounds to 147.12.
    for (const auto& bars : {std::vector<DailyBar>{},
                             std::vector<DailyBar>{{DateTime::date(2026, 12, 14), 151.0}},
                             std::vector<DailyBar>{{DateTime::date(2026, 12, 15), std::nullopt}}}) {
        // A fresh market per case keeps quotes_asked to this case's single call. The ui is shared,
        // so the check after the loop covers all three cases.
        FakeMarket m;
        m.set_history("USDJPY=X", bars);
        m.add_quote("USDJPY=X", record({{"previousClose", 147.125}}));
        EXPECT_EQ(previous_close_rate(m, clock, ui), 147.12);
        EXPECT_EQ(m.quotes_asked(), (std::vector<std::string>{"USDJPY=X"}));
    }
    EXPECT_TRUE(ui.boxes().empty());
}

// Each failure, whether in the history, the quote, or the quote's field, gives nullopt and exactly
// one information box. That box has the fixed title and first line, followed by the underlying
// description.
TEST_F(RateTest, AnyFailureIsShownOnceAndGivesNoPrice) {
    struct Case {
        const char* name;
        std::function<void(FakeMarket&)> setup;
        const char* description;
    };
    const Case cases[] = {
        {"offline", [](FakeMarket& m) { m.go_offline("Could not connect to server"); }, "Could not connect to server"},
        {"history fails", [](FakeMarket& m) { m.fail_history("HTTP 500"); }, "HTTP 500"},
        {"no previousClose", [](FakeMarket& m) { m.add_quote("USDJPY=X", record({{"regularMarketPrice", 150.0}})); },
         "previousClose"},
        {"previousClose a text", [](FakeMarket& m) { m.add_quote("USDJPY=X", record({{"previousClose", std::string("N/A")}})); },
         "N/A"},
    };
    for (const auto& c : cases) {
        FakeMarket m;
        FakeUi u;
        c.setup(m);
        EXPECT_EQ(previous_close_rate(m, clock, u), std::nullopt) << c.name;
        ASSERT_EQ(u.boxes().size(), 1u) << c.name;
        EXPECT_EQ(u.boxes()[0].kind, BoxKind::information);
        EXPECT_EQ(u.boxes()[0].title, "確認");
        const std::string text = u.boxes()[0].text;
        // rfind with position 0 only matches at the start, so this checks that the text begins
        // with the fixed first line.
        EXPECT_EQ(text.rfind("ドル円レートが取得できません！\n", 0), 0u) << text;
        EXPECT_NE(text.find(c.description), std::string::npos) << text;
        EXPECT_EQ(u.owners_alive(), 0);
    }
}
