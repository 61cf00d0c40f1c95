// The batch quote answer: one record per symbol, each symbol a text of the answer.
#include "invariants.hpp"
#include "market/yahoo_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnivex;
    fuzz::read_only_failing_with_market_error([&] {
        for (const auto& [symbol, record] : parse_batch_quotes(fuzz::body_of(data, size))) {
            fuzz::check_text(symbol);
            fuzz::check_record(record);
        }
    });
    return 0;
}
