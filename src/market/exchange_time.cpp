#include "market/exchange_time.hpp"

namespace tarnivex {

namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t unix_of(int y, int m, int d, int hour_utc) {
    return days_from_civil(y, m, d) * kDay + hour_utc * 3600;
}

// The day of the month of the n-th Sunday (n >= 1) of a month, or of the last when n is 0.
int sunday_of(int year, int month, int n) {
    if (n == 0) {
        const int next_y = month == 12 ? year + 1 : year;
        const int next_m = month == 12 ? 1 : month + 1;
        const DateTime last = add_days(DateTime::date(next_y, next_m, 1), -1);
        return last.day - (weekday(last) + 1) % 7;  // Sunday is weekday 6
    }
    const int first = weekday(DateTime::date(year, month, 1));
    const int first_sunday = 1 + (6 - first + 7) % 7;
    return first_sunday + 7 * (n - 1);
}

int year_of(std::int64_t unix_seconds) {
    std::int64_t days = unix_seconds / kDay;
    if (unix_seconds % kDay < 0) --days;
    return civil_from_days(days).year;
}

bool london_summer(std::int64_t t) {
    const int y = year_of(t);
    return t >= unix_of(y, 3, sunday_of(y, 3, 0), 1) && t < unix_of(y, 10, sunday_of(y, 10, 0), 1);
}

bool new_york_summer(std::int64_t t) {
    const int y = year_of(t);
    // 02:00 EST is 07:00 UTC; 02:00 EDT is 06:00 UTC.
    return t >= unix_of(y, 3, sunday_of(y, 3, 2), 7) && t < unix_of(y, 11, sunday_of(y, 11, 1), 6);
}

}  // namespace

std::optional<int> zone_offset_seconds(std::string_view zone, std::int64_t unix_seconds) {
    if (zone == "Europe/London") return london_summer(unix_seconds) ? 3600 : 0;
    if (zone == "America/New_York") return new_york_summer(unix_seconds) ? -4 * 3600 : -5 * 3600;
    return std::nullopt;
}

std::optional<DateTime> zone_local_time(std::string_view zone, std::int64_t unix_seconds) {
    const std::optional<int> offset = zone_offset_seconds(zone, unix_seconds);
    if (!offset) return std::nullopt;
    return from_unix_seconds(unix_seconds, *offset);
}

std::optional<std::int64_t> zone_instant(std::string_view zone, const DateTime& local) {
    const std::int64_t as_utc = days_from_civil(local.year, local.month, local.day) * kDay +
                                local.hour * 3600 + local.minute * 60 + local.second;
    // Keep the guess whose own offset agrees with it; the last one tried is the summer one.
    std::optional<std::int64_t> found;
    for (int hours = -6; hours <= 2; ++hours) {
        const std::int64_t guess = as_utc - hours * 3600;
        const std::optional<int> offset = zone_offset_seconds(zone, guess);
        if (!offset) return std::nullopt;
        if (*offset == hours * 3600) found = guess;
    }
    return found;
}

}  // namespace tarnivex
