#pragma once
// The hours, in Japan time, between the US close and its next open: 05:00 to 22:30 on a summer
// day, 06:00 to 23:30 on a winter day, the season of the trading day recorded.
#include "workbook/date_time.hpp"

namespace tarnivex {

// The US daylight-saving period of a year, both ends excluded: the first Sunday on or
// after 8 March and the first Sunday on or after 1 November.
struct SummerPeriod {
    DateTime start;
    DateTime end;
    bool contains(const DateTime& date) const { return start < date && date < end; }
};
SummerPeriod summer_period(int year);

// The window one Japan-time reading lies in: the trading day it records, and whether the
// reading lies before that day's close or after the next open.
struct Window {
    DateTime d;
    bool before_close = false;
    bool after_open = false;
    const char* close = "";      // the bound that starts the window, "05:00:00"
    const char* open = nullptr;  // the bound that ends the window, "22:30:00"
    bool open_on_monday = false;
    bool inside() const { return !before_close && !after_open; }
};
Window window_of(const DateTime& japan_now);

// Both readings inside one window: the answers between them are all of one closed market.
bool same_window(const DateTime& before, const DateTime& after);

}  // namespace tarnivex
