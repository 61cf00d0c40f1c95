// The kept answers' one format: what goes in comes out, and what could not have come from the
// service (or would carry something into a header, a query or a cell) is left out on reading.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "market/kept_answers.hpp"

namespace tarnivex {
namespace {

using nlohmann::json;

// Builds one store with three symbols and a session. The VOO entry has no sector, the full-width
// entry has an empty second field, and the two cookies are listed out of name order, so a round
// trip also checks an absent optional, an empty string, non-ASCII keys and that cookie order is
// kept as given.
Kept sample() {
    Kept kept;
    kept.service = "https://query1.finance.yahoo.com/v1/test/getcrumb";
    kept.symbols["KO"] = KeptSymbol{"Consumer Defensive", "EQUITY", 1784077200};
    kept.symbols["VOO"] = KeptSymbol{std::nullopt, "ETF", 1784000000};
    kept.symbols["ＮＴＴ"] = KeptSymbol{"情報・通信", "", 1};
    kept.session = KeptSession{"Mozilla/5.0", {{"A3", "d=AQABBK/x.y~z"}, {"A1", "abc"}}, "aB3/x.Yz9", 1784077000};
    return kept;
}

// Round trips the sample and the empty store through the text form. A fresh MemoryKeptAnswers
// reads as an empty Kept until replace stores one, after which read returns exactly that store.
TEST(KeptFormat, WhatIsWrittenReadsBackTheSame) {
    const Kept kept = sample();
    EXPECT_TRUE(kept_from_text(kept_to_text(kept)) == kept);
    EXPECT_TRUE(kept_from_text(kept_to_text(Kept{})) == Kept{});
    MemoryKeptAnswers store;
    EXPECT_TRUE(store.read() == Kept{}) << "an empty store keeps nothing";
    store.replace(kept);
    EXPECT_TRUE(store.read() == kept);
}

// Each case writes the sample, parses the text as JSON, changes one value, dumps it and reads it
// back. The expected store starts as the sample and loses only the part that left_out names.
TEST(KeptFormat, WhatCannotHaveComeFromTheServiceIsLeftOut) {
    // Each case changes one value of the sample as written, and says what is then read.
    enum class Left { nothing, symbol_ko, session, one_cookie };
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        Left left_out;
    } const cases[] = {
        {"as written", [](json&) {}, Left::nothing},
        {"a version to come", [](json& j) { j["version"] = 2; }, Left::nothing},
        {"another format", [](json& j) { j["format"] = "something else"; }, Left::nothing},
        {"no service", [](json& j) { j.erase("service"); }, Left::nothing},
        {"a sector with a line feed", [](json& j) { j["symbols"]["KO"]["sector"] = "Tech\nnology"; }, Left::symbol_ko},
        {"a sector that is a number", [](json& j) { j["symbols"]["KO"]["sector"] = 3; }, Left::symbol_ko},
        {"an empty sector", [](json& j) { j["symbols"]["KO"]["sector"] = ""; }, Left::symbol_ko},
        {"no time asked", [](json& j) { j["symbols"]["KO"].erase("asked"); }, Left::symbol_ko},
        {"a time that is not a whole number", [](json& j) { j["symbols"]["KO"]["asked"] = 1.5; }, Left::symbol_ko},
        {"an overlong sector", [](json& j) { j["symbols"]["KO"]["sector"] = std::string(300, 'x'); }, Left::symbol_ko},
        {"a crumb with a space", [](json& j) { j["session"]["crumb"] = "aB3 x"; }, Left::session},
        {"a crumb of markup", [](json& j) { j["session"]["crumb"] = "<html>"; }, Left::session},
        {"an identity with a line break", [](json& j) { j["session"]["identity"] = "Mozilla/5.0\r\nX-Evil: 1"; },
         Left::session},
        {"no cookie", [](json& j) { j["session"]["cookies"] = json::array(); }, Left::session},
        {"a cookie value ending the header", [](json& j) { j["session"]["cookies"][1][1] = "abc; evil=1"; },
         Left::one_cookie},
        {"a cookie name with a space", [](json& j) { j["session"]["cookies"][1][0] = "A 1"; }, Left::one_cookie},
    };
    const Kept kept = sample();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json text = json::parse(kept_to_text(kept));
        c.change(text);
        const Kept read = kept_from_text(text.dump());
        Kept expected = kept;
        // A change that leaves out nothing from the sample discards the whole store: a version
        // number, a different format or a missing service all read as an empty Kept. A bad symbol
        // drops only that symbol, and a bad session field drops the whole session. A bad cookie
        // drops only that cookie, and pop_back removes it because the cases alter index 1, the
        // last of the two.
        switch (c.left_out) {
            case Left::nothing:
                // The name alone separates the unchanged case from the other nothing cases, so
                // renaming "as written" would make it expect an empty store.
                if (std::string(c.name) != "as written") expected = Kept{};
                break;
            case Left::symbol_ko: expected.symbols.erase("KO"); break;
            case Left::session: expected.session.reset(); break;
            case Left::one_cookie: expected.session->cookies.pop_back(); break;
        }
        // Compared without printing: the session's values are secrets.
        EXPECT_TRUE(read == expected);
    }
}

// Empty text, JSON of the wrong shape, truncated JSON, a bare string, an object holding only a
// format key, and raw bytes before a brace must all read as an empty Kept without throwing.
TEST(KeptFormat, TextThatIsNotAStoreReadsAsNothingKept) {
    for (const char* text : {"", "null", "[]", "{", "\"kept\"", "{\"format\":\"tarnivex kept answers\"}", "\xff\xfe{"}) {
        EXPECT_TRUE(kept_from_text(text) == Kept{}) << text;
    }
}

// Only the exact text "0" turns keeping off. Unset, empty, "1", "00" and "off" all leave it on, so
// the setting is compared as text rather than parsed as a number or a word.
TEST(KeptFormat, OnlyZeroTurnsKeepingOff) {
    struct Case { std::optional<std::string> setting; bool wanted; } const cases[] = {
        {std::nullopt, true}, {"", true}, {"1", true}, {"0", false}, {"00", true}, {"off", true},
    };
    // An unset setting is printed as "(unset)" in the failure message so the case can still be
    // told apart.
    for (const Case& c : cases) EXPECT_EQ(keeping_wanted(c.setting), c.wanted) << c.setting.value_or("(unset)");
}

}  // namespace
}  // namespace tarnivex
