/*
 * Reads Windows' clock: the local calendar time in the machine's zone, and the UTC instant as Unix
 * seconds.
 */
#include "app/windows/windows_clock.hpp"

#include <windows.h>

namespace tarnivex::win {

DateTime WindowsClock::local_now() {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return DateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

std::int64_t WindowsClock::unix_seconds_now() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    const std::int64_t ticks = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    constexpr std::int64_t kUnixEpochTicks = 116444736000000000;  // 1601-01-01 to 1970-01-01, in 100 ns
    // Ten million 100 ns ticks make a second; the division drops the fraction.
    return (ticks - kUnixEpochTicks) / 10000000;
}

}  // namespace tarnivex::win
