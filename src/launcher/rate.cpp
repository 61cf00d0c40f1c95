#include "launcher/rate.hpp"

#include <cmath>
#include <exception>

#include "common/described.hpp"
#include "common/error.hpp"
#include "launcher/describe_failure.hpp"
#include "launcher/messages.hpp"

namespace tarnivex {

DateTime rate_target_date(std::int64_t unix_seconds_now) {
    return rate_target_date(from_unix_seconds(unix_seconds_now, kJapanOffsetSeconds));
}

DateTime rate_target_date(const DateTime& japan_now) {
    const DateTime today = japan_now.date_part();
    switch (weekday(today)) {
        case 6: return add_days(today, -2);  // Sunday
        case 0: return add_days(today, -3);  // Monday
        default: return add_days(today, -1);
    }
}

double round_to_hundredths(double value) {
    if (!std::isfinite(value)) throw ValueError(with_detail(messages::kRateNotANumber, "not a finite number"));
    // n is the whole number with n <= 100 * value < n + 1, found with fused multiply-adds
    // so that every comparison is made on the exact product, not on a rounded one.
    double n = std::floor(value * 100.0);
    if (std::fma(100.0, value, -n) < 0) n -= 1;
    if (std::fma(100.0, value, -(n + 1)) >= 0) n += 1;
    const double above_half = std::fma(100.0, value, -(n + 0.5));
    double k = n;
    if (above_half > 0 || (above_half == 0 && std::fmod(n, 2.0) != 0)) k = n + 1;
    return k / 100.0;
}

namespace {
double as_rate(const QuoteValue& value) {
    if (const double* d = std::get_if<double>(&value)) return *d;
    throw MarketError(with_detail(messages::kRateNotANumber, "previousClose \"" + std::get<std::string>(value) + "\""));
}
}  // namespace

Price previous_close_rate(MarketData& market, Clock& clock, UserInterface& ui, std::optional<DateTime> japan_now,
                          std::optional<FailureKind>* told) {
    try {
        const DateTime target = japan_now ? rate_target_date(*japan_now) : rate_target_date(clock.unix_seconds_now());
        const Symbol symbol = market.make_handle(CellValue(kRateSymbol));
        for (const DailyBar& bar : market.daily_history(symbol, "7d", "1d")) {
            // A bar without a close (a holiday, a partial bar) counts as no row.
            if (bar.date.date_part() == target && bar.close) return round_to_hundredths(*bar.close);
        }
        const QuoteRecord record = market.quote(symbol, QuoteFields::market);
        const QuoteValue* previous = record.find(quote_keys::kPreviousClose);
        if (previous == nullptr) throw MarketError(with_detail(messages::kRateMissing, "USDJPY=X: no previousClose"));

        return round_to_hundredths(as_rate(*previous));
    } catch (const UnknownSymbol& e) {
        // The service says it has no USDJPY=X: no ticker of the user's to mend, so the
        // box says so in its own words; the service's answer stays as the detail.
        ui.show_information(messages::kConfirmTitle, std::string(messages::kRateUnavailable) + "\n" +
                                                         with_detail(messages::kRateNotFound, detail_of(e.what())));
        return std::nullopt;
    } catch (const std::exception& e) {
        // The reason and advice come from the failure's kind (describe_failure).
        ui.show_information(messages::kConfirmTitle,
                            std::string(messages::kRateUnavailable) + "\n" + describe_failure(e));
        if (told) *told = told_kind(e);
        return std::nullopt;
    }
}

}  // namespace tarnivex
