#pragma once
// The previous trading day's USD/JPY close, obtained once at start-up.
#include <optional>

#include "clock/clock.hpp"
#include "common/failure_kind.hpp"
#include "market/market_data.hpp"
#include "ui/user_interface.hpp"
#include "updaters/sheet_updater.hpp"

namespace tarnivex {

inline constexpr const char* kRateSymbol = "USDJPY=X";

// The date whose close is wanted: yesterday in Japan time, the Friday before on a
// Saturday, Sunday or Monday.
DateTime rate_target_date(std::int64_t unix_seconds_now);
// The same from a Japan-time reading already taken (the run's).
DateTime rate_target_date(const DateTime& japan_now);

// To two decimal places, from the double's exact value; an exact tie goes to the even
// last digit (147.125 gives 147.12).
double round_to_hundredths(double value);

// The close of the target date's history row, else the quote's previousClose; any
// failure is shown in the "確認" box and gives an absent price.
// With the run's Japan-time reading, the target date is taken from it, so the rate and the
// day recorded come from one reading. `told`, when given, is set to the kind whose reason and
// advice the box gave (the closing boxes do not say them again).
Price previous_close_rate(MarketData& market, Clock& clock, UserInterface& ui,
                          std::optional<DateTime> japan_now = std::nullopt,
                          std::optional<FailureKind>* told = nullptr);

}  // namespace tarnivex
