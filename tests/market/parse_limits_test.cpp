// Values that cannot be, and answers shaped to hurt: each a missing key or a bad answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/error.hpp"
#include "market/yahoo_endpoints.hpp"
#include "market/yahoo_parse.hpp"

namespace tarnivex {
namespace {

using nlohmann::json;

// Wraps the given fields as the only item of a batch quote answer with a null error. The symbol is
// set after the copy, so the item is always read as KO.
std::string batch_with(const json& fields) {
    json item = fields;
    item["symbol"] = "KO";
    return json{{"quoteResponse", {{"result", {item}}, {"error", nullptr}}}}.dump();
}

TEST(ParseLimits, NestedDeeperThan64LevelsIsABadAnswer) {
    auto nested = [](int levels) {
        std::string inner = std::string(levels - 1, '[') + std::string(levels - 1, ']');
        return R"({"quoteResponse":{"result":[],"error":null,"x":)" + inner + "}}";
    };
    // The object, quoteResponse and x's arrays: 2 + (levels - 1) containers deep.
    EXPECT_NO_THROW(parse_batch_quotes(nested(63)));
    // nested(64) gives 2 + 63 = 65 containers, one past the limit, so the parse must fail and its
    // message must name the limit.
    try {
        parse_batch_quotes(nested(64));
        ADD_FAILURE() << "65 levels accepted";
    } catch (const MarketError& e) {
        EXPECT_NE(std::string(e.what()).find("deeper than 64"), std::string::npos) << e.what();
    }
    // A million opening brackets, none closed. The chart and summary readers must fail with a
    // MarketError, and the error-description reader gives no description instead of failing.
    const std::string bomb = std::string(1'000'000, '[');
    EXPECT_THROW(parse_chart(bomb), MarketError);
    EXPECT_THROW(parse_summary(bomb), MarketError);
    EXPECT_EQ(service_error_description(bomb), std::nullopt);
}

// A price is kept only while a hundred times it still fits a double. 1e306 becomes 1e308, below
// the largest double of about 1.8e308, but 1.7e307 becomes 1.7e309 and overflows.
TEST(ParseLimits, PricesWhoseHundredthsOverflowAreMissing) {
    struct Case { const char* name; json value; bool kept; };
    const Case cases[] = {
        {"an ordinary price", 154.87, true},
        {"the largest that rounds", 1e306, true},
        {"hundredths overflow", 1.7e307, false},
        {"the largest double", 1.7976931348623157e308, false},
    };
    for (const Case& c : cases) {
        // The same value is tried in all three places a price arrives: the batch's previous close,
        // the summary's summaryDetail and a chart bar's close.
        const auto records = parse_batch_quotes(batch_with({{"regularMarketPreviousClose", c.value}}));
        EXPECT_EQ(records.at("KO").find(quote_keys::kPreviousClose) != nullptr, c.kept) << c.name;
        const std::string summary =
            json{{"quoteSummary", {{"result", {{{"summaryDetail", {{"previousClose", c.value}}}}}}}}}.dump();
        EXPECT_EQ(parse_summary(summary).find(quote_keys::kPreviousClose) != nullptr, c.kept) << c.name;
        const std::string chart =
            json{{"chart", {{"result", {{{"meta", {{"exchangeTimezoneName", "America/New_York"}}},
                                         {"timestamp", {1784035800}},
                                         {"indicators", {{"quote", {{{"close", {c.value}}}}}}}}}}}}}.dump();
        const auto bars = parse_chart(chart);
        // The bar itself must survive a dropped close; only its close goes missing.
        ASSERT_EQ(bars.size(), 1u) << c.name;
        EXPECT_EQ(bars[0].close.has_value(), c.kept) << c.name;
    }
}

TEST(ParseLimits, AnOffsetBeyondEighteenHoursIsNoOffset) {
    auto chart = [](int offset) {
        return json{{"chart", {{"result", {{{"meta", {{"exchangeTimezoneName", "Asia/Nowhere"}, {"gmtoffset", offset}}},
                                             {"timestamp", {1784035800}},
                                             {"indicators", {{"quote", {{{"close", {1.5}}}}}}}}}}}}}.dump();
    };
    // 64,800 seconds, exactly 18 hours, is accepted on both sides. One second more, or an absurd
    // offset, leaves the bar undatable, and the chart fails.
    EXPECT_EQ(parse_chart(chart(18 * 3600)).size(), 1u);
    EXPECT_EQ(parse_chart(chart(-18 * 3600)).size(), 1u);
    EXPECT_THROW(parse_chart(chart(18 * 3600 + 1)), MarketError) << "then no zone is known";
    EXPECT_THROW(parse_chart(chart(-1'000'000'000)), MarketError);
}

// A text is kept only if a cell could hold it: at most 32,767 UTF-16 units, and no C0, DEL or C1
// control characters. Accented letters and a no-break space pass.
TEST(ParseLimits, TextsACellCannotHoldAreMissing) {
    struct Case { const char* name; std::string sector; bool kept; };
    const std::string four_bytes = "\xF0\x9F\x93\x88";  // one character, two UTF-16 units
    // 32,765 letters and the four-byte character make 32,767 units and are kept. One letter more
    // makes 32,768 and is dropped, although the strings are 32,769 and 32,770 bytes.
    const Case cases[] = {
        {"a sector", "Consumer Defensive", true},
        {"32,767 characters", std::string(32'767, 'a'), true},
        {"32,768 characters", std::string(32'768, 'a'), false},
        {"32,766 units and one of two", std::string(32'765, 'a') + four_bytes, true},
        {"32,767 units and one of two", std::string(32'766, 'a') + four_bytes, false},
        {"a line feed", "Tech\nnology", false},
        {"a tab", "Tech\tnology", false},
        {"a NUL", std::string("Tech\0nology", 11), false},
        {"DEL", "Tech\x7Fnology", false},
        {"a C1 control", "Tech\xC2\x85nology", false},
        {"accented letters", "\xC3\xA9nergie", true},
        {"a no-break space", "Real\xC2\xA0" "Estate", true},
    };
    // Each text is tried as the summary's sector and as the batch's quoteType, so both readers
    // keep the same rule.
    for (const Case& c : cases) {
        const std::string summary =
            json{{"quoteSummary", {{"result", {{{"assetProfile", {{"sector", c.sector}}}}}}}}}.dump();
        EXPECT_EQ(parse_summary(summary).find(quote_keys::kSector) != nullptr, c.kept) << c.name;
        const auto records = parse_batch_quotes(batch_with({{"quoteType", c.sector}}));
        EXPECT_EQ(records.at("KO").find(quote_keys::kQuoteType) != nullptr, c.kept) << c.name;
    }
}

// Two comma-separated bases give two API hosts with trailing slashes dropped. on_other_host moves
// a URL to the other host in either direction.
TEST(Endpoints, ASecondBaseIsTheOtherApiHost) {
    const YahooEndpoints two = YahooEndpoints::from_base("http://127.0.0.1:8001/, http://127.0.0.1:8002/");
    EXPECT_EQ(two.api_base, "http://127.0.0.1:8001");
    EXPECT_EQ(two.other_api_base, "http://127.0.0.1:8002");
    const std::string quote = two.quote_url({"KO"}, "c");
    EXPECT_EQ(two.on_other_host(quote), "http://127.0.0.1:8002/v7/finance/quote?symbols=KO&crumb=c");
    EXPECT_EQ(two.on_other_host(*two.on_other_host(quote)), quote);
    EXPECT_EQ(two.on_other_host(two.cookie_url), "http://127.0.0.1:8002/");
    // A base matches only when a path or the end follows it, so port 80011 is not read as 8001.
    EXPECT_EQ(two.on_other_host("http://127.0.0.1:80011/x"), std::nullopt) << "another port, not a path";

    // An empty base means the public service, where the query hosts pair up but the cookie host
    // does not.
    const YahooEndpoints real = YahooEndpoints::from_base("");
    EXPECT_EQ(real.on_other_host(real.crumb_url), "https://query2.finance.yahoo.com/v1/test/getcrumb");
    EXPECT_EQ(real.on_other_host(real.cookie_url), std::nullopt) << "the cookie host has no twin";
    EXPECT_EQ(real.chart_url_between("USDJPY=X", 100, 200, "1d", "c"),
              "https://query1.finance.yahoo.com/v8/finance/chart/USDJPY%3DX?period1=100&period2=200&interval=1d&crumb=c");
    EXPECT_EQ(YahooEndpoints::from_base("http://127.0.0.1:8001").on_other_host(quote), std::nullopt);
}

}  // namespace
}  // namespace tarnivex
