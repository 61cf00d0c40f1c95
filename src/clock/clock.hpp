#pragma once
// Time behind a seam: the program asks this, never the system, so tests set the clock.
#include <cstdint>

#include "workbook/date_time.hpp"

namespace tarnivex {

class Clock {
public:
    virtual ~Clock() = default;
    // The machine's local date and time of day (expected to run on Japan time).
    virtual DateTime local_now() = 0;
    // The current instant, as seconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t unix_seconds_now() = 0;
};

// A clock that says what it is told. The local time and the instant are set apart, so
// a test can put the machine in a zone other than Japan's.
class FixedClock : public Clock {
public:
    FixedClock(DateTime local, std::int64_t unix_seconds) : local_(local), unix_(unix_seconds) {}
    // A machine on Japan time at this local time.
    static FixedClock japan(DateTime local);

    DateTime local_now() override { return local_; }
    std::int64_t unix_seconds_now() override { return unix_; }

private:
    DateTime local_;
    std::int64_t unix_;
};

inline constexpr int kJapanOffsetSeconds = 9 * 3600;

}  // namespace tarnivex
