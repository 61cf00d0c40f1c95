#pragma once
// What the loopback tests of the client share: the instant the stand-in's histories are
// dated by, and a step's failure as a text.
#include <cstdint>
#include <functional>
#include <string>

#include "common/error.hpp"

namespace tarnivex::testing {

inline constexpr const char* kNow = "1784077200";  // Wednesday 15 July 2026, 10:00 in Japan, 01:00 UTC
inline constexpr std::int64_t kNowUnix = 1784077200;

// The MarketError's description, or "(no failure)".
inline std::string failure_of(const std::function<void()>& step) {
    try {
        step();
    } catch (const MarketError& e) {
        return e.what();
    }
    return "(no failure)";
}

}  // namespace tarnivex::testing
