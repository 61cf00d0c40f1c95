/*
 * Builds a fixed clock whose instant matches a given Japan local time.
 */
#include "clock/clock.hpp"

namespace tarnivex {

FixedClock FixedClock::japan(DateTime local) {
    // Counts the local time as if it were UTC, then subtracts Japan's nine hours.
    const std::int64_t seconds = days_from_civil(local.year, local.month, local.day) * 86400 +
                                 local.hour * 3600 + local.minute * 60 + local.second - kJapanOffsetSeconds;
    return FixedClock(local, seconds);
}

}  // namespace tarnivex
