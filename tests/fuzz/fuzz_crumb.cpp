// The crumb answer: a body taken as the crumb is used as a text as it stands (in every
// request's query, and kept out of every description).
#include "invariants.hpp"
#include "market/yahoo_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarnivex;
    const std::string_view body = fuzz::body_of(data, size);
    fuzz::read_only_failing_with_market_error([&] {
        if (check_crumb(body) == CrumbAnswer::valid) fuzz::check_text(body);
    });
    return 0;
}
