// Every target checks its own UTF-8 validator before fuzzing: a validator that let a broken
// text through would make every run look clean.
#include <string>

#include "invariants.hpp"

namespace {

// One check of the validator: the bytes, whether they are well-formed, and how many code points
// they give when they are.
struct Case {
    const char* name;
    std::string text;
    bool valid;
    std::size_t points;
};

// The invalid cases cover each way each_code_point refuses: a bad lead, a low or high second byte,
// a sequence cut short, a non-continuation byte.
const Case kCases[] = {
    {"ascii", "KO", true, 2},
    {"two bytes", "\xC3\xA9", true, 1},
    {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", true, 2},
    {"four bytes", "\xF0\x9F\x98\x80", true, 1},
    {"highest", "\xF4\x8F\xBF\xBF", true, 1},
    {"nul inside", std::string("a\0b", 3), true, 3},
    {"stray continuation", "\x80", false, 0},
    {"overlong two", "\xC0\xAF", false, 0},
    {"overlong three", "\xE0\x80\xAF", false, 0},
    {"surrogate", "\xED\xA0\x80", false, 0},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false, 0},
    {"lead F5", "\xF5\x80\x80\x80", false, 0},
    {"cut short", "ab\xE6\x97", false, 0},
    {"lead then ascii", "\xC3" "a", false, 0},
};

}  // namespace

// Runs once before any input is fuzzed, so a wrong validator aborts the target at start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using tarnivex::fuzz::each_code_point;
    for (const Case& c : kCases) {
        std::size_t points = 0;
        const bool valid = each_code_point(c.text, [&](char32_t) { ++points; });
        // The count is compared only for valid cases, since an invalid one stops at its first bad
        // byte.
        if (valid != c.valid || (valid && points != c.points)) {
            std::fprintf(stderr, "UTF-8 validator wrong on: %s\n", c.name);
            tarnivex::fuzz::broken("the UTF-8 validator is wrong");
        }
    }
    return 0;
}
