#pragma once
// The machine's own clock and time zone, for the Linux program.
#include "clock/clock.hpp"

namespace tarnivex {

class SystemClock : public Clock {
public:
    // The local date and time of day in the zone the machine (or TZ) sets.
    DateTime local_now() override;
    std::int64_t unix_seconds_now() override;
};

}  // namespace tarnivex
