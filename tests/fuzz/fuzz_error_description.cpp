// The service's own description in an error answer, which a failure's text carries.
#include "invariants.hpp"
#include "market/yahoo_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnivex;
    fuzz::read_only_failing_with_market_error([&] {
        if (auto description = service_error_description(fuzz::body_of(data, size))) {
            fuzz::check_text(*description);
        }
    });
    return 0;
}
