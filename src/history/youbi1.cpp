#include "history/youbi1.hpp"

#include "common/error.hpp"
#include "clock/messages.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

namespace {

DateTime first_sunday_on_or_after(const DateTime& day) { return add_days(day, 6 - weekday(day)); }

// The bounds are compared as "HH:MM:SS" texts, which in that form order as times of day.
struct Bounds {
    const char* after_close;
    const char* before_open;
};
constexpr Bounds kSummer{"05:00:00", "22:30:00"};
constexpr Bounds kWinter{"06:00:00", "23:30:00"};

}  // namespace

SummerPeriod summer_period(int year) {
    return SummerPeriod{first_sunday_on_or_after(DateTime::date(year, 3, 8)),
                        first_sunday_on_or_after(DateTime::date(year, 11, 1))};
}

void youbi1::run(const std::string& mySheet) {
    const DateTime now = s_.clock.local_now();
    const DateTime today = now.date_part();
    const DateTime yesterday = add_days(today, -1);
    const SummerPeriod summer = summer_period(yesterday.year);

    HistoryRecorder* recorder = nullptr;
    if (mySheet == names::kHoldingsSheet) {
        recorder = &s_.assets;
    } else if (mySheet == names::kProfitLossSheet) {
        recorder = &s_.stocks;
    } else {
        throw ProgramError(std::string(messages::kUnsupportedSheet) + mySheet);
    }

    const std::string time = time_of_day_text(now);
    DateTime d;
    bool due = false;
    auto bounds_of = [&](const DateTime& date) { return summer.contains(date) ? kSummer : kWinter; };
    switch (weekday(today)) {
        case 0: {  // Monday: Friday's close until Monday's open
            d = add_days(today, -3);
            due = time < bounds_of(d).before_open;
            break;
        }
        case 5: {  // Saturday: after Friday's close
            d = yesterday;
            due = time > bounds_of(d).after_close;
            break;
        }
        case 6: {  // Sunday: the market stays shut all day
            d = add_days(today, -2);
            due = true;
            break;
        }
        default: {  // Tuesday to Friday: between yesterday's close and today's open
            d = yesterday;
            const Bounds b = bounds_of(d);
            due = time > b.after_close && time < b.before_open;
            break;
        }
    }
    if (due) recorder->run(d);
}

}  // namespace tarnivex
