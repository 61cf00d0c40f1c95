// The service's answers read without a network: every shape of a bad answer becomes a missing
// key or a failure with a description, and the zone rules put each bar on its trading date.
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "market/exchange_time.hpp"
#include "market/yahoo_endpoints.hpp"
#include "market/yahoo_parse.hpp"

namespace tarnivex {
namespace {

// Gives the value under key only when it is present and holds a number. An absent key and a text
// under it both come back empty.
std::optional<double> number(const QuoteRecord& r, const char* key) {
    const QuoteValue* v = r.find(key);
    if (v == nullptr || !std::holds_alternative<double>(*v)) return std::nullopt;
    return std::get<double>(*v);
}

// The text counterpart of number: empty when the key is absent or holds a number.
std::optional<std::string> text(const QuoteRecord& r, const char* key) {
    const QuoteValue* v = r.find(key);
    if (v == nullptr || !std::holds_alternative<std::string>(*v)) return std::nullopt;
    return std::get<std::string>(*v);
}

// Every byte outside letters, digits, '-' and '.' becomes %XX in upper-case hex. A space becomes
// %20, not '+', and a multi-byte character is escaped byte by byte, as é gives %C3%A9.
TEST(UrlEncode, KeepsOnlyUnreservedCharacters) {
    struct Case { const char* name; const char* in; const char* out; };
    const Case cases[] = {
        {"currency pair", "USDJPY=X", "USDJPY%3DX"},
        {"class share", "BRK-B", "BRK-B"},
        {"index", "^N225", "%5EN225"},
        {"crumb with slash and dot", "aB3/x.Yz9", "aB3%2Fx.Yz9"},
        {"query injection", "A&crumb=x#f", "A%26crumb%3Dx%23f"},
        {"path injection", "../v1", "..%2Fv1"},
        {"space and plus", "A B+C", "A%20B%2BC"},
        {"non-ascii", "\xC3\xA9", "%C3%A9"},
    };
    // The injection cases show '&', '=', '#' and '/' escaped, so a symbol or crumb cannot add
    // query parameters or leave its path segment.
    for (const Case& c : cases) EXPECT_EQ(url_encode(c.in), c.out) << c.name;
}

// A base with a trailing slash keeps it only in the cookie URL. The paths are appended after the
// slash is dropped, so no double slash appears.
TEST(Endpoints, BaseRoutesEverythingThereAndUnsetUsesTheService) {
    const YahooEndpoints local = YahooEndpoints::from_base("http://127.0.0.1:8765/");
    EXPECT_EQ(local.cookie_url, "http://127.0.0.1:8765/");
    EXPECT_EQ(local.crumb_url, "http://127.0.0.1:8765/v1/test/getcrumb");
    // Symbols are escaped one by one and joined with a literal comma, which the service reads as
    // the list separator: KO and ^N225 give KO,%5EN225. The crumb is escaped too, a/b as a%2Fb.
    EXPECT_EQ(local.quote_url({"KO", "^N225"}, "a/b"),
              "http://127.0.0.1:8765/v7/finance/quote?symbols=KO,%5EN225&crumb=a%2Fb");
    EXPECT_EQ(local.chart_url("USDJPY=X", "7d", "1d", "c"),
              "http://127.0.0.1:8765/v8/finance/chart/USDJPY%3DX?range=7d&interval=1d&crumb=c");
    // No base at all routes to the public service: the cookie host for cookies and query1 for the
    // summary.
    const YahooEndpoints real = YahooEndpoints::from_base(std::nullopt);
    EXPECT_EQ(real.cookie_url, "https://fc.yahoo.com/");
    EXPECT_EQ(real.summary_url("KO", "c").rfind("https://query1.finance.yahoo.com/v10/finance/quoteSummary/KO?", 0), 0u);
}

// The cases come in pairs one second apart around each change, so an off-by-one at a transition
// fails a pair.
TEST(ZoneRules, OffsetsAroundEachChange) {
    struct Case { const char* name; const char* zone; std::int64_t t; int offset; };
    const Case cases[] = {
        {"London winter", "Europe/London", 1768176000, 0},
        {"London just before BST", "Europe/London", 1774745999, 0},
        {"London BST starts 01:00 UTC", "Europe/London", 1774746000, 3600},
        {"London last second of BST", "Europe/London", 1792889999, 3600},
        {"London GMT again", "Europe/London", 1792890000, 0},
        {"New York before EDT", "America/New_York", 1772953199, -5 * 3600},
        {"New York EDT starts", "America/New_York", 1772953200, -4 * 3600},
        {"New York last second of EDT", "America/New_York", 1793512799, -4 * 3600},
        {"New York EST again", "America/New_York", 1793512800, -5 * 3600},
    };
    // The offset is seconds east of UTC: London gives 0 or 3,600, New York -18,000 or -14,400.
    for (const Case& c : cases) EXPECT_EQ(zone_offset_seconds(c.zone, c.t), c.offset) << c.name;
    // Tokyo gets no offset at all here, not +9 hours, so a caller must handle a zone that
    // zone_offset_seconds does not know.
    EXPECT_FALSE(zone_offset_seconds("Asia/Tokyo", 0));
    // Midnight of 14 July in London under summer time is 23:00 UTC on the 13th: 1783983600 is
    // 3,600 seconds before the UTC midnight 1783987200.
    EXPECT_EQ(zone_instant("Europe/London", DateTime::date(2026, 7, 14)), 1783983600);
    // 09:30 in New York under EDT is 13:30 UTC, 48,600 seconds after that UTC midnight.
    EXPECT_EQ(zone_instant("America/New_York", DateTime{2026, 7, 14, 9, 30, 0}), 1784035800);
}

TEST(BatchQuotes, KeysUnitsAndMatchingBySymbol) {
    // GONE has quoteType NONE. It is dropped from the result, so records holds KO and VOO only.
    const auto records = parse_batch_quotes(R"({"quoteResponse":{"result":[
        {"symbol":"VOO","quoteType":"ETF","regularMarketPrice":626.54,"dividendYield":1.12},
        {"symbol":"KO","quoteType":"EQUITY","regularMarketPrice":70.12,"regularMarketPreviousClose":69.85,
         "fiftyTwoWeekHigh":74.38,"fiftyTwoWeekLow":60.62,"dividendYield":2.91,"trailingAnnualDividendYield":0.028},
        {"symbol":"GONE","quoteType":"NONE"}],"error":null}})");
    ASSERT_EQ(records.size(), 2u);
    const QuoteRecord& ko = records.at("KO");
    // The batch gives dividendYield in percent, 2.91, and the record holds the fraction 0.0291.
    // trailingAnnualDividendYield, 0.028, is not what is used.
    EXPECT_DOUBLE_EQ(*number(ko, quote_keys::kDividendYield), 0.0291);
    EXPECT_DOUBLE_EQ(*number(ko, quote_keys::kPreviousClose), 69.85);
    EXPECT_DOUBLE_EQ(*number(ko, quote_keys::kHigh), 74.38);
    EXPECT_DOUBLE_EQ(*number(ko, quote_keys::kLow), 60.62);
    EXPECT_EQ(text(ko, quote_keys::kQuoteType), "EQUITY");
    // The batch answer carries no sector, so the key is absent rather than empty.
    EXPECT_FALSE(ko.find(quote_keys::kSector));
    EXPECT_DOUBLE_EQ(*number(records.at("VOO"), quote_keys::kPrice), 626.54);
    EXPECT_EQ(records.count("GONE"), 0u) << "a delisted symbol counts as unknown";
}

// A price that is null, empty, text, boolean, an array, or a raw wrapper holding no number leaves
// the record in place with only the price missing.
TEST(BatchQuotes, BadValuesBecomeMissingKeys) {
    struct Case { const char* name; const char* value; };
    const Case cases[] = {
        {"null", "null"}, {"empty object", "{}"}, {"text", "\"70.12\""}, {"boolean", "true"},
        {"array", "[70.12]"}, {"raw holding text", "{\"raw\":\"70\"}"}, {"nested null", "{\"raw\":null}"},
    };
    for (const Case& c : cases) {
        // This body has no error key, and the parse still succeeds.
        const std::string body = std::string(R"({"quoteResponse":{"result":[{"symbol":"KO","regularMarketPrice":)") +
                                 c.value + "}]}}";
        const auto records = parse_batch_quotes(body);
        ASSERT_EQ(records.count("KO"), 1u) << c.name;
        EXPECT_FALSE(records.at("KO").find(quote_keys::kPrice)) << c.name;
    }
    // A {"raw":...,"fmt":...} wrapper is unwrapped to its raw number.
    const auto raw = parse_batch_quotes(R"({"quoteResponse":{"result":[{"symbol":"KO","regularMarketPrice":{"raw":70.12,"fmt":"70.12"}}]}})");
    EXPECT_DOUBLE_EQ(*number(raw.at("KO"), quote_keys::kPrice), 70.12);
    // Type checks go both ways: a number where text is expected is dropped too.
    EXPECT_EQ(text(parse_batch_quotes(R"({"quoteResponse":{"result":[{"symbol":"KO","quoteType":7}]}})").at("KO"),
                   quote_keys::kQuoteType), std::nullopt) << "a number where a text belongs";
}

// Every body is tried against all three readers. One shaped for one endpoint still fails the
// others, because their root key is missing.
TEST(Answers, ShapesThatAreNoAnswerFailWithADescription) {
    struct Case { const char* name; const char* body; };
    const Case cases[] = {
        {"html", "<!DOCTYPE html><html><body>Will be right back</body></html>"},
        {"truncated", R"({"quoteResponse":{"result":[{"symbol":"KO","regularMarketPr)"},
        {"empty", ""},
        {"null", "null"},
        {"empty object", "{}"},
        {"wrong root type", "[1,2]"},
        {"result not a list", R"({"quoteResponse":{"result":{"symbol":"KO"}}})"},
        {"summary result null", R"({"quoteSummary":{"result":null,"error":null}})"},
        {"chart result empty", R"({"chart":{"result":[],"error":null}})"},
    };
    for (const Case& c : cases) {
        // Only one parse runs per pass. A failure throws past the later ifs and ADD_FAILURE, so
        // ADD_FAILURE is reached only if that reader accepted the body.
        for (int endpoint = 0; endpoint < 3; ++endpoint) {
            try {
                if (endpoint == 0) parse_batch_quotes(c.body);
                if (endpoint == 1) parse_summary(c.body);
                if (endpoint == 2) parse_chart(c.body);
                ADD_FAILURE() << c.name << " accepted by endpoint " << endpoint;
            } catch (const MarketError& e) {
                // The message must not be empty, because it is what a user is shown.
                EXPECT_FALSE(std::string(e.what()).empty()) << c.name;
            }
        }
    }
}

TEST(Summary, EveryKeyAndTheYieldAsAFraction) {
    // Two places hold a previous close: summaryDetail's 69.85 wins over price's 69.80. A raw
    // wrapper is accepted for the high.
    const QuoteRecord ko = parse_summary(R"({"quoteSummary":{"result":[{
        "price":{"regularMarketPrice":70.12,"regularMarketPreviousClose":69.80,"quoteType":"EQUITY"},
        "summaryDetail":{"previousClose":69.85,"fiftyTwoWeekHigh":{"raw":74.38,"fmt":"74.38"},"fiftyTwoWeekLow":60.62,
                         "dividendYield":0.0291},
        "assetProfile":{"sector":"Consumer Defensive"},"quoteType":{"quoteType":"EQUITY"}}],"error":null}})");
    EXPECT_DOUBLE_EQ(*number(ko, quote_keys::kPrice), 70.12);
    EXPECT_DOUBLE_EQ(*number(ko, quote_keys::kPreviousClose), 69.85);
    EXPECT_DOUBLE_EQ(*number(ko, quote_keys::kHigh), 74.38);
    EXPECT_DOUBLE_EQ(*number(ko, quote_keys::kLow), 60.62);
    // The summary's dividendYield is already a fraction and stays 0.0291, unlike the batch's
    // percentage.
    EXPECT_DOUBLE_EQ(*number(ko, quote_keys::kDividendYield), 0.0291);
    EXPECT_EQ(text(ko, quote_keys::kSector), "Consumer Defensive");
    EXPECT_EQ(text(ko, quote_keys::kQuoteType), "EQUITY");

    // A fund's summary lacks summaryDetail.previousClose, sends a null quoteType module and a null
    // sector, and leaves dividendYield empty. Each key then comes from its fallback or stays
    // absent.
    const QuoteRecord etf = parse_summary(R"({"quoteSummary":{"result":[{
        "price":{"regularMarketPrice":626.54,"regularMarketPreviousClose":623.1,"quoteType":"ETF"},
        "summaryDetail":{"yield":0.0112,"dividendYield":{}},"assetProfile":{"companyOfficers":[],"sector":null},
        "quoteType":null}],"error":null}})");
    EXPECT_DOUBLE_EQ(*number(etf, quote_keys::kPreviousClose), 623.1) << "falls back to price";
    EXPECT_EQ(text(etf, quote_keys::kQuoteType), "ETF") << "falls back to price.quoteType";
    EXPECT_FALSE(etf.find(quote_keys::kSector));
    EXPECT_DOUBLE_EQ(*number(etf, quote_keys::kDividendYield), 0.0112) << "a fund's yield, a fraction as well";

    // An error object with a description fails the parse, and the description becomes the
    // exception text unchanged.
    try {
        parse_summary(R"({"quoteSummary":{"result":null,"error":{"code":"Not Found","description":"Quote not found for symbol: XYZ"}}})");
        ADD_FAILURE() << "unknown symbol accepted";
    } catch (const MarketError& e) {
        EXPECT_STREQ(e.what(), "Quote not found for symbol: XYZ");
    }
}

TEST(Chart, DatesInTheExchangeZoneAndBarRules) {
    // London midnight in summer time is 23:00 UTC the day before: the bars are 13, 14, 15 July.
    const auto bars = parse_chart(R"({"chart":{"result":[{"meta":{"exchangeTimezoneName":"Europe/London","gmtoffset":0},
        "timestamp":[1783897200,1783983600,1784070000,1784070000],
        "indicators":{"quote":[{"close":[154.1,null,155.0,155.2]}]}}],"error":null}})");
    // Four timestamps give three bars, because the last two share a date. The gmtoffset of 0 is
    // not what dates them: the London rules put each 23:00 UTC stamp on the next day.
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].date, DateTime::date(2026, 7, 13));
    EXPECT_EQ(bars[1].date, DateTime::date(2026, 7, 14));
    EXPECT_FALSE(bars[1].close) << "a null close is a bar without a close";
    EXPECT_EQ(bars[2].date, DateTime::date(2026, 7, 15));
    // Of two bars on one date the later entry replaces the earlier one, so 155.2, not 155.0, is
    // the close of 15 July.
    EXPECT_EQ(bars[2].close, 155.2) << "the last of a repeated date wins";

    // No gmtoffset is given, and the New York rules alone date the bar.
    const auto new_york = parse_chart(R"({"chart":{"result":[{"meta":{"exchangeTimezoneName":"America/New_York"},
        "timestamp":[1784073600],"indicators":{"quote":[{"close":["x"]}]}}]}})");
    ASSERT_EQ(new_york.size(), 1u);
    EXPECT_EQ(new_york[0].date, DateTime::date(2026, 7, 14)) << "20:00 in New York is 00:00 UTC the next day";
    EXPECT_FALSE(new_york[0].close) << "a text close is no close";

    // No timestamps is an empty chart, not a failure, unlike an empty result list, which fails
    // above.
    EXPECT_TRUE(parse_chart(R"({"chart":{"result":[{"meta":{},"indicators":{"quote":[{}]}}]}})").empty());
    const auto short_closes = parse_chart(R"({"chart":{"result":[{"meta":{"exchangeTimezoneName":"Europe/London"},
        "timestamp":[1768176000,1768262400],"indicators":{"quote":[{"close":[150.5]}]}}]}})");
    // With fewer closes than timestamps the extra timestamps still make bars, without a close.
    ASSERT_EQ(short_closes.size(), 2u);
    EXPECT_FALSE(short_closes[1].close);
    // An unknown zone name with no gmtoffset to fall back on fails the chart.
    EXPECT_THROW(parse_chart(R"({"chart":{"result":[{"meta":{"exchangeTimezoneName":"Mars/Olympus"},"timestamp":[1]}]}})"),
                 MarketError);
}

// A crumb is 1 to 64 printable ASCII characters with no white space or markup. '.' and '/' are
// allowed, and bytes that are not ASCII or not UTF-8 are refused.
TEST(Crumb, WhatCountsAsACrumb) {
    struct Case { const char* name; std::string body; CrumbAnswer answer; };
    const Case cases[] = {
        {"plain", "aB3.x/Yz9Qk", CrumbAnswer::valid},
        {"empty", "", CrumbAnswer::invalid},
        {"white space", "aB3 x", CrumbAnswer::invalid},
        {"trailing newline", "aB3x\n", CrumbAnswer::invalid},
        {"markup", "<html>", CrumbAnswer::invalid},
        {"too long", std::string(65, 'a'), CrumbAnswer::invalid},
        {"longest", std::string(64, 'a'), CrumbAnswer::valid},
        {"edge rate limit", "Edge: Too Many Requests", CrumbAnswer::too_many_requests},
        {"non-ascii letter", "aB3\xC3\xA9x", CrumbAnswer::invalid},
        {"bytes that are not UTF-8", "aB3/\x88\xD1Yz9+w", CrumbAnswer::invalid},
    };
    for (const Case& c : cases) EXPECT_EQ(check_crumb(c.body), c.answer) << c.name;
}

// The description comes only from finance.error.description holding text. A plain-text body or a
// numeric description gives none.
TEST(ServiceError, DescriptionOfAnErrorBody) {
    EXPECT_EQ(service_error_description(R"({"finance":{"result":null,"error":{"code":"Unauthorized","description":"Invalid Crumb"}}})"),
              "Invalid Crumb");
    EXPECT_FALSE(service_error_description("Too Many Requests"));
    EXPECT_FALSE(service_error_description(R"({"finance":{"error":{"description":42}}})"));
}

}  // namespace
}  // namespace tarnivex

namespace tarnivex {
namespace {

// A number outside the double range, as in 1e400, -2.5E+999 or 400 nines, spoils only the field it
// sits in. KO loses its price only when that field is the price.
TEST(BatchQuotes, ANumberBeyondADoubleSpoilsOnlyItself) {
    struct Case { const char* name; std::string item; bool price; };
    const Case cases[] = {
        {"in a field never read", R"("sharesOutstanding":1e400,"regularMarketPrice":70.12)", true},
        {"negative", R"("marketCap":-2.5E+999,"regularMarketPrice":70.12)", true},
        {"as the price", R"("regularMarketPrice":1e400)", false},
        {"four hundred digits", std::string(R"("volume":)") + std::string(400, '9') + R"(,"regularMarketPrice":70.12)", true},
        {"inside a text it is no number", R"("longName":"1e400 \"x\" 1e400","regularMarketPrice":70.12)", true},
        // A text that ends past an escaped quote: the number after it is still found and mended.
        {"after a text with one escaped quote", R"("longName":"5\" floppy","sharesOutstanding":1e400,"regularMarketPrice":70.12)", true},
    };
    for (const Case& c : cases) {
        // VOO's fiftyTwoWeekLow underflows (1e-400) in every case, and its price must still be
        // read.
        const std::string body = std::string(R"({"quoteResponse":{"result":[{"symbol":"KO",)") + c.item +
                                 R"(},{"symbol":"VOO","regularMarketPrice":626.54,"fiftyTwoWeekLow":1e-400}],"error":null}})";
        const auto records = parse_batch_quotes(body);
        // Both records must survive, so one out-of-range number never fails the whole answer.
        ASSERT_EQ(records.size(), 2u) << c.name;
        EXPECT_EQ(records.at("KO").find(quote_keys::kPrice) != nullptr, c.price) << c.name;
        EXPECT_TRUE(records.at("VOO").find(quote_keys::kPrice)) << c.name << ": every other value stands";
    }
}

}  // namespace
}  // namespace tarnivex

namespace tarnivex {
namespace {

// The summary and the chart's meta stand in for the batch: their 52-week range is written only
// when it can be one, a fund's yield is read where a fund's summary has it, and the meta names
// the instrument's type.
TEST(FallbackRecords, ARangeIsCheckedBeforeItIsKept) {
    // A 52-week high and low are kept only together, with low ≤ price ≤ high, and strictly wider
    // than the day's range when one is given. At 80 the price equals the high and is kept. A range
    // equal to the day's 71/69 is dropped.
    struct Case { const char* name; const char* fields; bool kept; };
    const Case cases[] = {
        {"a range around the price, wider than the day", R"("regularMarketPrice":70,"fiftyTwoWeekHigh":80,"fiftyTwoWeekLow":60,"regularMarketDayHigh":71,"regularMarketDayLow":69)", true},
        {"no day's range given", R"("regularMarketPrice":70,"fiftyTwoWeekHigh":80,"fiftyTwoWeekLow":60)", true},
        {"the day's range as the 52-week range", R"("regularMarketPrice":70,"fiftyTwoWeekHigh":71,"fiftyTwoWeekLow":69,"regularMarketDayHigh":71,"regularMarketDayLow":69)", false},
        {"narrower than the day", R"("regularMarketPrice":70,"fiftyTwoWeekHigh":70.5,"fiftyTwoWeekLow":69.5,"regularMarketDayHigh":71,"regularMarketDayLow":69)", false},
        {"the price above the high", R"("regularMarketPrice":90,"fiftyTwoWeekHigh":80,"fiftyTwoWeekLow":60)", false},
        {"the price below the low", R"("regularMarketPrice":50,"fiftyTwoWeekHigh":80,"fiftyTwoWeekLow":60)", false},
        {"low above high", R"("regularMarketPrice":70,"fiftyTwoWeekHigh":60,"fiftyTwoWeekLow":80)", false},
        {"the price at the high", R"("regularMarketPrice":80,"fiftyTwoWeekHigh":80,"fiftyTwoWeekLow":60)", true},
    };
    for (const Case& c : cases) {
        // The chart meta carries the fields under their batch names, and the empty timestamp list
        // adds no bars.
        const std::string meta = std::string(R"({"chart":{"result":[{"meta":{"symbol":"KO",)") + c.fields +
                                 R"(},"timestamp":[]}],"error":null}})";
        const QuoteRecord from_meta = parse_chart_meta(meta);
        EXPECT_EQ(from_meta.find(quote_keys::kHigh) != nullptr, c.kept) << c.name;
        EXPECT_EQ(from_meta.find(quote_keys::kLow) != nullptr, c.kept) << c.name;
        EXPECT_TRUE(from_meta.find(quote_keys::kPrice)) << c.name << ": the price stands";
        // The same figures in the summary's places.
        std::string detail = c.fields;
        // The summary names the day's range dayHigh and dayLow. Only the first occurrence is
        // renamed, which is enough because each key appears once.
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"regularMarketDayHigh", "dayHigh"},
                                       {"regularMarketDayLow", "dayLow"}}) {
            if (const auto at = detail.find(from); at != std::string::npos) detail.replace(at, from.size(), to);
        }
        // The text before the first comma goes to the price module and the rest to summaryDetail.
        // This needs regularMarketPrice first in every case, with no comma in its value.
        const auto price_end = detail.find(',');
        const std::string summary = std::string(R"({"quoteSummary":{"result":[{"price":{)") + detail.substr(0, price_end) +
                                    R"(},"summaryDetail":{)" + detail.substr(price_end + 1) + R"(}}],"error":null}})";
        const QuoteRecord from_summary = parse_summary(summary);
        EXPECT_EQ(from_summary.find(quote_keys::kHigh) != nullptr, c.kept) << c.name << ": summary";
        EXPECT_EQ(from_summary.find(quote_keys::kLow) != nullptr, c.kept) << c.name << ": summary";
    }
}

TEST(FallbackRecords, AFundsYieldAndTypeFromWhereTheyAre) {
    const QuoteRecord fund = parse_summary(
        R"({"quoteSummary":{"result":[{"price":{"regularMarketPrice":626.54,"quoteType":"ETF"},"summaryDetail":{"yield":0.0112}}],"error":null}})");
    // With no dividendYield, a fund's yield is taken as it stands, already a fraction.
    EXPECT_EQ(std::get<double>(*fund.find(quote_keys::kDividendYield)), 0.0112) << "a fraction, as dividendYield";
    const QuoteRecord both = parse_summary(
        R"({"quoteSummary":{"result":[{"summaryDetail":{"dividendYield":0.0291,"yield":0.5}}],"error":null}})");
    // When both are present, dividendYield wins and yield is ignored.
    EXPECT_EQ(std::get<double>(*both.find(quote_keys::kDividendYield)), 0.0291) << "dividendYield first";
    // The meta's instrumentType becomes the quote type, so ETF and EQUITY are both carried
    // through.
    for (const char* type : {"ETF", "EQUITY"}) {
        const QuoteRecord meta = parse_chart_meta(std::string(R"({"chart":{"result":[{"meta":{"regularMarketPrice":1,"instrumentType":")") +
                                                  type + R"("}}],"error":null}})");
        ASSERT_TRUE(meta.find(quote_keys::kQuoteType)) << type;
        EXPECT_EQ(std::get<std::string>(*meta.find(quote_keys::kQuoteType)), type);
    }
}

}  // namespace
}  // namespace tarnivex
