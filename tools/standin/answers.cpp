/*
 * Builds the JSON bodies of a quote service from a data object keyed by symbol. quote returns the
 * batch list; summary and chart each build one result from a symbol's fields unless the data
 * supplies that result verbatim; the two static functions give the not-found bodies. Each lookup
 * goes through find, so an unknown symbol is left out of the batch and makes summary and chart
 * return nullopt. Chart bars are stamped through the exchange-time helpers, so chart's output
 * depends on now_unix.
 */
#include "answers.hpp"

#include <sstream>

#include "market/exchange_time.hpp"

namespace standin {

using nlohmann::json;

namespace {

// Fields read only by the builders below; quote strips them so they never reach the batch items.
const char* const kOwnFields[] = {"sector", "closes", "timezone", "summary", "chart"};

// An absent key yields JSON null, so the built answers carry the key with null rather than leaving
// it out.
json field(const json& item, const char* key) { return item.contains(key) ? item[key] : json(); }

bool is_etf(const json& item) { return item.value("quoteType", json()) == json("ETF"); }

// A string timezone wins; any other value is ignored, and currency pairs then take London and
// everything else New York.
std::string zone_of(const json& item) {
    if (item.contains("timezone") && item["timezone"].is_string()) return item["timezone"];
    return item.value("quoteType", json()) == json("CURRENCY") ? "Europe/London" : "America/New_York";
}

}  // namespace

const json* Answers::find(const std::string& symbol) const {
    // Requires data_ to be an object holding "symbols"; const operator[] does not insert a missing
    // key.
    const json& symbols = data_["symbols"];
    auto it = symbols.find(symbol);
    return it == symbols.end() ? nullptr : &*it;
}

std::string Answers::quote(const std::vector<std::string>& symbols) const {
    json result = json::array();
    for (const std::string& symbol : symbols) {
        const json* item = find(symbol);
        if (item == nullptr) continue;
        json out = *item;
        // Order and duplicates follow the request: a symbol asked for twice appears twice.
        for (const char* key : kOwnFields) out.erase(key);
        // The symbol is written from the request, so a data item need not carry it.
        out["symbol"] = symbol;
        result.push_back(std::move(out));
    }
    return json{{"quoteResponse", {{"result", result}, {"error", nullptr}}}}.dump();
}

std::optional<std::string> Answers::summary(const std::string& symbol, const std::string& modules) const {
    const json* found = find(symbol);
    if (found == nullptr) return std::nullopt;
    const json& item = *found;
    json result;
    if (item.contains("summary")) {
        result = item["summary"];
    } else {
        json detail = {{"previousClose", field(item, "regularMarketPreviousClose")},
                       {"fiftyTwoWeekHigh", field(item, "fiftyTwoWeekHigh")},
                       {"fiftyTwoWeekLow", field(item, "fiftyTwoWeekLow")},
                       {"dayHigh", field(item, "regularMarketDayHigh")},
                       {"dayLow", field(item, "regularMarketDayLow")}};
        const json yield = field(item, "dividendYield");
        // The data gives dividendYield in percent, and the summary a fraction, e.g. 0.44 becomes
        // 0.0044; a non-numeric value passes through unchanged.
        const json fraction = yield.is_number() ? json(yield.get<double>() / 100.0) : yield;
        // Funds always get a yield key, null when the data has none; stocks get dividendYield only
        // when the data has one.
        if (is_etf(item)) {
            detail["yield"] = fraction;
        } else if (!yield.is_null()) {
            detail["dividendYield"] = fraction;
        }
        json profile = {{"longBusinessSummary", "Illustrative profile of " + symbol + "."}};
        // Without a sector the profile looks like a fund's, with an empty officers list instead.
        if (item.contains("sector")) {
            profile["sector"] = item["sector"];
        } else {
            profile["companyOfficers"] = json::array();
        }
        result = {{"price",
                   {{"regularMarketPrice", field(item, "regularMarketPrice")},
                    {"regularMarketPreviousClose", field(item, "regularMarketPreviousClose")},
                    {"quoteType", field(item, "quoteType")},
                    {"currency", field(item, "currency")}}},
                  {"summaryDetail", detail},
                  {"assetProfile", profile},
                  {"quoteType", {{"symbol", symbol}, {"quoteType", field(item, "quoteType")}}}};
    }
    // Only the modules asked for, as the service answers.
    if (result.is_object()) {
        json named = json::object();
        std::stringstream in(modules);
        // Splits on commas with no trimming, so "price, summaryDetail" keeps only price; unknown
        // names are dropped and a repeated name is written once.
        for (std::string module; std::getline(in, module, ',');) {
            if (result.contains(module)) named[module] = result[module];
        }
        result = std::move(named);
    }
    return json{{"quoteSummary", {{"result", json::array({result})}, {"error", nullptr}}}}.dump();
}

std::optional<std::string> Answers::chart(const std::string& symbol, std::int64_t now_unix,
                                          std::optional<std::pair<std::int64_t, std::int64_t>> span) const {
    const json* found = find(symbol);
    if (found == nullptr) return std::nullopt;
    const json& item = *found;
    const std::string zone = zone_of(item);
    json result;
    if (item.contains("chart")) {
        result = item["chart"];
    } else {
        // The weekdays of the last seven days up to today in the exchange's zone, stamped at
        // the session start: London midnight for currency pairs, 09:30 in New York for stocks.
        const bool currency = zone == "Europe/London";
        const tarnivex::DateTime today = tarnivex::zone_local_time(zone, now_unix).value().date_part();
        std::vector<std::int64_t> stamps;
        // Walks from six days back to today, oldest first, so the stamps come out in ascending
        // order.
        for (int back = 6; back >= 0; --back) {
            tarnivex::DateTime day = tarnivex::add_days(today, -back);
            if (tarnivex::weekday(day) >= 5) continue;
            if (!currency) {
                day.hour = 9;
                day.minute = 30;
            }
            const std::int64_t t = tarnivex::zone_instant(zone, day).value();
            // Today's bar is left out until its session start has passed; e.g. before 09:30 New
            // York time a stock's bars end yesterday.
            if (t <= now_unix) stamps.push_back(t);
        }
        json closes = item.contains("closes") ? item["closes"] : json::array();
        if (!closes.is_array()) closes = json::array();
        // The closes belong to the most recent bars; older bars without a close are dropped.
        const std::size_t count = std::min(stamps.size(), closes.size());
        stamps.erase(stamps.begin(), stamps.end() - static_cast<std::ptrdiff_t>(count));
        json close_list = json::array();
        for (std::size_t i = closes.size() - count; i < closes.size(); ++i) close_list.push_back(closes[i]);
        // The span filters after stamps and closes are paired, so each bar keeps its close; both
        // bounds are inclusive.
        if (span) {
            json kept_stamps = json::array(), kept_closes = json::array();
            for (std::size_t i = 0; i < stamps.size(); ++i) {
                if (stamps[i] < span->first || stamps[i] > span->second) continue;
                kept_stamps.push_back(stamps[i]);
                kept_closes.push_back(close_list[i]);
            }
            stamps = kept_stamps.get<std::vector<std::int64_t>>();
            close_list = kept_closes;
        }
        result = {{"meta",
                   {{"symbol", symbol},
                    {"currency", field(item, "currency")},
                    {"exchangeTimezoneName", zone},
                    {"gmtoffset", tarnivex::zone_offset_seconds(zone, now_unix).value()},
                    {"regularMarketPrice", field(item, "regularMarketPrice")},
                    {"chartPreviousClose", field(item, "regularMarketPreviousClose")},
                    {"fiftyTwoWeekHigh", field(item, "fiftyTwoWeekHigh")},
                    {"fiftyTwoWeekLow", field(item, "fiftyTwoWeekLow")},
                    {"regularMarketDayHigh", field(item, "regularMarketDayHigh")},
                    {"regularMarketDayLow", field(item, "regularMarketDayLow")},
                    {"instrumentType", field(item, "quoteType")}}},
                  {"timestamp", stamps},
                  {"indicators", {{"quote", json::array({{{"close", close_list}}})}}}};
    }
    // A verbatim chart item is returned as given, with neither the span nor now_unix applied.
    return json{{"chart", {{"result", json::array({result})}, {"error", nullptr}}}}.dump();
}

// The summary route's 404 body, naming the symbol in its description.
std::string Answers::summary_not_found(const std::string& symbol) {
    return json{{"quoteSummary",
                 {{"result", nullptr},
                  {"error", {{"code", "Not Found"}, {"description", "Quote not found for symbol: " + symbol}}}}}}
        .dump();
}

// The chart route's 404 body, which names no symbol.
std::string Answers::chart_not_found() {
    return json{{"chart",
                 {{"result", nullptr},
                  {"error", {{"code", "Not Found"}, {"description", "No data found, symbol may be delisted"}}}}}}
        .dump();
}

}  // namespace standin
