/*
 * Converts civil dates to and from a day count since 1970-01-01, and builds on that count the
 * weekday, day arithmetic, spreadsheet serials and the Unix-instant conversion. Serials and
 * instants are split into whole days and seconds within the day, with the seconds kept in 0..86399
 * so times before the epoch fall on the previous day. The text forms are fixed-width and
 * zero-padded through snprintf.
 */
#include "workbook/date_time.hpp"

#include <cmath>
#include <cstdio>

namespace tarnivex {

// Howard Hinnant's days_from_civil / civil_from_days.
std::int64_t days_from_civil(int year, int month, int day) {
    // Years are counted from March, so the leap day falls last and January and February belong to
    // the previous year. For 1970-01-01: y 1969, era 4, mp 10, doy 306, doe 135080, and 4 * 146097
    // + 135080 - 719468 gives 0.
    const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

DateTime civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return DateTime::date(y, m, d);
}

int weekday(const DateTime& d) {
    // 1970-01-01 was a Thursday (3 when Monday is 0).
    const std::int64_t days = days_from_civil(d.year, d.month, d.day);
    // C++'s % keeps the sign, so the added 7 lifts a negative remainder. 1969-12-31 has days -1,
    // giving (-1 + 7 + 3) % 7 = 2, a Wednesday.
    return static_cast<int>(((days % 7) + 7 + 3) % 7);
}

DateTime add_days(const DateTime& d, int days) {
    // civil_from_days gives midnight, so the time of day is copied back and only the date moves.
    DateTime r = civil_from_days(days_from_civil(d.year, d.month, d.day) + days);
    r.hour = d.hour;
    r.minute = d.minute;
    r.second = d.second;
    return r;
}

namespace {
constexpr std::int64_t kSerialEpochDays = -25569;  // 1899-12-30 counted from 1970-01-01
}

double to_serial(const DateTime& d) {
    const double whole = static_cast<double>(days_from_civil(d.year, d.month, d.day) - kSerialEpochDays);
    return whole + (d.hour * 3600 + d.minute * 60 + d.second) / 86400.0;
}

DateTime from_serial(double serial) {
    // Rounding to whole seconds first turns a serial a hair below the next midnight into that
    // midnight rather than 23:59:59.
    const double total_seconds = std::round(serial * 86400.0);
    const auto secs = static_cast<std::int64_t>(total_seconds);
    std::int64_t days = secs / 86400;
    std::int64_t rest = secs % 86400;
    // Division truncates toward zero, so a negative remainder is moved into the previous day.
    // Serial -0.25 gives secs -21600, then day -1 with rest 64800: 1899-12-29 18:00:00.
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    DateTime r = civil_from_days(days + kSerialEpochDays);
    r.hour = static_cast<int>(rest / 3600);
    r.minute = static_cast<int>(rest % 3600 / 60);
    r.second = static_cast<int>(rest % 60);
    return r;
}

DateTime from_unix_seconds(std::int64_t seconds, int offset_seconds) {
    // With offset 32400, a Unix 0 gives 1970-01-01 09:00:00.
    const std::int64_t local = seconds + offset_seconds;
    std::int64_t days = local / 86400;
    std::int64_t rest = local % 86400;
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    DateTime r = civil_from_days(days);
    r.hour = static_cast<int>(rest / 3600);
    r.minute = static_cast<int>(rest % 3600 / 60);
    r.second = static_cast<int>(rest % 60);
    return r;
}

std::string time_of_day_text(const DateTime& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.hour, d.minute, d.second);
    return buf;
}

std::string to_text(const DateTime& d) {
    char buf[32];
    if (d.hour == 0 && d.minute == 0 && d.second == 0) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour,
                      d.minute, d.second);
    }
    return buf;
}

}  // namespace tarnivex
