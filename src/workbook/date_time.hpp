#pragma once
// Calendar date-times as the workbook holds them: a civil date and a time of day with
// no zone. Spreadsheets count them as serial days from 1899-12-30.
#include <compare>
#include <cstdint>
#include <string>

namespace tarnivex {

struct DateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    static DateTime date(int y, int m, int d) { return DateTime{y, m, d, 0, 0, 0}; }
    DateTime date_part() const { return DateTime{year, month, day, 0, 0, 0}; }
    auto operator<=>(const DateTime&) const = default;
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(int year, int month, int day);
DateTime civil_from_days(std::int64_t days);

// Monday 0 to Sunday 6.
int weekday(const DateTime& d);
DateTime add_days(const DateTime& d, int days);

// The spreadsheet serial: whole days since 1899-12-30 plus the fraction of the day.
double to_serial(const DateTime& d);
// Rounded to the nearest second, as the spreadsheets display it.
DateTime from_serial(double serial);

// The calendar date-time of a Unix instant shifted by a fixed offset.
DateTime from_unix_seconds(std::int64_t seconds, int offset_seconds);

// "HH:MM:SS", 24-hour, zero-padded, whatever the regional settings.
std::string time_of_day_text(const DateTime& d);
// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" when the time is not midnight.
std::string to_text(const DateTime& d);

}  // namespace tarnivex
