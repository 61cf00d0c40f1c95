// The daily history answer: bars oldest first, one per date, each a date of the calendar.
#include "invariants.hpp"
#include "market/yahoo_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnivex;
    fuzz::read_only_failing_with_market_error([&] {
        const std::vector<DailyBar> bars = parse_chart(fuzz::body_of(data, size));
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const DateTime& d = bars[i].date;
            fuzz::require(d == d.date_part() && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31,
                          "a bar's date is not a calendar date");
            fuzz::require(i == 0 || bars[i - 1].date < d, "the bars are not one per date, oldest first");
            if (bars[i].close) fuzz::check_number(*bars[i].close);
        }
    });
    return 0;
}
