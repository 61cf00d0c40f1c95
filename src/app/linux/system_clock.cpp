/*
 * Reads the machine's clock in two forms: the local date and time of day for the workbook, and
 * Unix seconds.
 */
#include "app/linux/system_clock.hpp"

#include <ctime>

#include "app/messages.hpp"
#include "common/described.hpp"
#include "common/error.hpp"

namespace tarnivex {

DateTime SystemClock::local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r returns null when the time cannot be broken down in the local zone, so the run
    // stops with a ProgramError.
    if (localtime_r(&now, &local) == nullptr) throw ProgramError(with_detail(messages::kLocalTimeUnreadable, "localtime_r"));

    // tm counts years from 1900 and months from 0, hence the +1900 and +1.
    return DateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                    // A leap second shows as :60; the workbook's clock has none.
                    local.tm_sec > 59 ? 59 : local.tm_sec};
}

std::int64_t SystemClock::unix_seconds_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace tarnivex
