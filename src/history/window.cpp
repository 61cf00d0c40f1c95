#include "history/window.hpp"

#include <string>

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

Window window_of(const DateTime& now) {
    const DateTime today = now.date_part();
    const DateTime yesterday = add_days(today, -1);
    const SummerPeriod summer = summer_period(yesterday.year);
    auto bounds_of = [&](const DateTime& date) { return summer.contains(date) ? kSummer : kWinter; };
    // New York opens at 22:30 Japan time on a summer day: on the Monday right after summer time
    // starts, Friday lies in winter but Monday's open is already the summer one. The earlier of
    // the two bounds ends the window, so Monday's live prices never stand as Friday's close.
    auto monday_open = [&](const DateTime& friday, const DateTime& monday) {
        return summer.contains(friday) || summer.contains(monday) ? kSummer.before_open : kWinter.before_open;
    };
    const std::string time = time_of_day_text(now);
    Window w;
    switch (weekday(today)) {
        case 0: {  // Monday: Friday's close until Monday's open
            w.d = add_days(today, -3);
            w.close = bounds_of(w.d).after_close;
            w.open = monday_open(w.d, today);
            w.after_open = !(time < w.open);
            break;
        }
        case 5: {  // Saturday: after Friday's close, until Monday's open
            w.d = yesterday;
            w.close = bounds_of(w.d).after_close;
            w.before_close = !(time > w.close);
            w.open = monday_open(w.d, add_days(today, 2));
            w.open_on_monday = true;
            break;
        }
        case 6: {  // Sunday: the market stays shut all day
            w.d = add_days(today, -2);
            w.close = bounds_of(w.d).after_close;
            w.open = monday_open(w.d, add_days(today, 1));
            w.open_on_monday = true;
            break;
        }
        default: {  // Tuesday to Friday: between yesterday's close and today's open
            w.d = yesterday;
            const Bounds b = bounds_of(w.d);
            w.close = b.after_close;
            w.before_close = !(time > b.after_close);
            w.open = b.before_open;
            w.after_open = !(time < b.before_open);
            break;
        }
    }
    return w;
}

bool same_window(const DateTime& before, const DateTime& after) {
    const Window a = window_of(before);
    const Window b = window_of(after);
    return a.inside() && b.inside() && a.d == b.d;
}

}  // namespace tarnivex
