#include "history/youbi1.hpp"

#include "common/error.hpp"
#include "clock/messages.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

namespace {

bool is_contract_sheet(const std::string& name) {
    for (const char* sheet : names::kContractSheets) {
        if (name == sheet) return true;
    }
    return false;
}

DateTime first_sunday_on_or_after(const DateTime& day) { return add_days(day, 6 - weekday(day)); }

// The bounds are compared as "HH:MM:SS" texts, which in that form order as times of day.
struct Bounds {
    const char* after_close;
    const char* before_open;
};
constexpr Bounds kSummer{"05:00:00", "22:30:00"};
constexpr Bounds kWinter{"06:00:00", "23:30:00"};

// The window of one reading: the day it records, and whether it lies before the close or
// after the next open.
struct Window {
    DateTime d;
    bool before_close = false;
    bool after_open = false;
    const char* close = "";      // the bound that starts the window
    const char* open = nullptr;  // the bound that ends the window
    bool open_on_monday = false;
};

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

}  // namespace

SummerPeriod summer_period(int year) {
    return SummerPeriod{first_sunday_on_or_after(DateTime::date(year, 3, 8)),
                        first_sunday_on_or_after(DateTime::date(year, 11, 1))};
}

Recording youbi1::run(const RefreshVerdict& verdict) {
    const std::string& mySheet = verdict.sheet;
    HistoryRecorder* recorder = nullptr;
    Recording out;
    const bool assets = mySheet == names::kHoldingsSheet;
    if (assets) {
        recorder = &s_.assets;
        out.history_sheet = names::kAssetHistorySheet;
    } else if (mySheet == names::kProfitLossSheet) {
        recorder = &s_.stocks;
        out.history_sheet = names::kStockHistorySheet;
    } else if (!is_contract_sheet(mySheet)) {
        // A copy of a sheet ("保有株管理 (2)") refreshed as the user asked: its prices are in,
        // but no history follows it. The closing box says so and how to record.
        out.status = Recording::Status::other_sheet;
        return out;
    } else {
        throw ProgramError(std::string(messages::kUnsupportedSheet) + mySheet);
    }

    if (!verdict.clock) {
        out.status = Recording::Status::held_back;
        out.blocker = Blocker::no_reading;
        return out;
    }
    const Window w = window_of(*verdict.clock);
    out.day = w.d;
    out.from = std::string(w.close).substr(0, 5);
    out.until = std::string(w.open).substr(0, 5);
    out.until_monday = w.open_on_monday;
    out.blocker = blocker_of(verdict, assets);
    if (w.before_close) {
        out.status = Recording::Status::before_close;
    } else if (w.after_open) {
        out.status = Recording::Status::window_over;
    } else if (out.blocker != Blocker::none) {
        out.status = Recording::Status::held_back;
    } else {
        recorder->run(w.d);
        out.status = Recording::Status::recorded;
    }
    return out;
}

}  // namespace tarnivex
