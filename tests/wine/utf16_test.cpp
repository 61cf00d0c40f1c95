// UTF-8 to UTF-16 and back, as the window texts and Excel's cells get them: a text cut or
// received badly shows with U+FFFD where its bad bytes were, never stops the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/windows/utf16.hpp"

using tarnivex::win::to_utf16;
using tarnivex::win::to_utf8;

namespace {

// How many U+FFFD one bad sequence gives is the system's choice (Windows and Wine differ):
// a run of them counts as one.
std::wstring runs_as_one(const std::wstring& text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (!(c == L'\uFFFD' && !out.empty() && out.back() == L'\uFFFD')) out += c;
    }
    return out;
}

}  // namespace

TEST(Utf16, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring utf16;
    };
    const std::vector<Case> cases = {
        {"valid Japanese", "\xE6\xA0\xAA\xE4\xBE\xA1 \xC3\xA9", L"\u682A\u4FA1 \u00E9"},
        {"empty", "", L""},
        {"cut inside a character at the end", "abc\xC3", L"abc\uFFFD"},
        {"cut three-byte character", "\xE6\xA0", L"\uFFFD"},
        {"a lone continuation byte", "a\x80z", L"a\uFFFDz"},
        {"a byte never in UTF-8", "x\xFFy", L"x\uFFFDy"},
        {"an overlong slash", "\xC0\xAF", L"\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80!", L"\uFFFD!"},
        {"four bytes become a pair", "\xF0\x9F\x93\x88", L"\U0001F4C8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring out;
        ASSERT_NO_THROW(out = to_utf16(c.utf8));
        EXPECT_EQ(runs_as_one(out), c.utf16);
    }
}

TEST(Utf16, RoundTripsAndMendsUnpairedSurrogates) {
    const std::string text = "\xE9\x8A\x98\xE6\x9F\x84 7203.T \xE2\x80\x94 \xF0\x9F\x93\x88";
    EXPECT_EQ(to_utf8(to_utf16(text)), text);
    EXPECT_EQ(to_utf8(std::wstring(L"a\xD800z")), "a\xEF\xBF\xBDz");
    EXPECT_EQ(to_utf8(to_utf16("abc\xC3")), "abc\xEF\xBF\xBD") << "a bad byte shows as U+FFFD in UTF-8 too";
}
