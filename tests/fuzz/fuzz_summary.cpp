// The per-symbol summary answer: one record.
#include "invariants.hpp"
#include "market/yahoo_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnivex;
    // A MarketError counts as a refusal; a returned record must keep finite numbers and cell-fit
    // texts.
    fuzz::read_only_failing_with_market_error(
        [&] { fuzz::check_record(parse_summary(fuzz::body_of(data, size))); });
    return 0;
}
