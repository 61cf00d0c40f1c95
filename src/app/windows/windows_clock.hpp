#pragma once
// The system clock as Windows keeps it: the local time in the machine's zone, and the
// current instant.
#include "clock/clock.hpp"

namespace tarnivex::win {

class WindowsClock : public Clock {
public:
    DateTime local_now() override;
    std::int64_t unix_seconds_now() override;
};

}  // namespace tarnivex::win
