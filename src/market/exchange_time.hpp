#pragma once
// The calendar date of an instant in an exchange's own zone. The service stamps daily bars
// at the exchange's local session start (London midnight for currency pairs), so the date
// must be taken in that zone at that instant: the UTC date, or today's offset applied to an
// older bar, can give the wrong day. Only the two zones the workbook's symbols trade in are
// known; their daylight-saving rules are written out so no zone database is needed.
#include <cstdint>
#include <optional>
#include <string_view>

#include "workbook/date_time.hpp"

namespace tarnivex {

// The zone's offset from UTC at that instant, in seconds; nullopt for a zone not known here.
// Europe/London: GMT, BST (+1 h) from 01:00 UTC on the last Sunday of March to 01:00 UTC on
// the last Sunday of October. America/New_York: EST (-5 h), EDT (-4 h) from 02:00 local on
// the second Sunday of March to 02:00 local on the first Sunday of November (rules since 2007).
std::optional<int> zone_offset_seconds(std::string_view zone, std::int64_t unix_seconds);

// The local date-time of an instant in a known zone.
std::optional<DateTime> zone_local_time(std::string_view zone, std::int64_t unix_seconds);

// The instant of a local date-time in a known zone (the summer one when the clock repeats).
std::optional<std::int64_t> zone_instant(std::string_view zone, const DateTime& local);

}  // namespace tarnivex
