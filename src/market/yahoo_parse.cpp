#include "market/yahoo_parse.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "common/error.hpp"
#include "market/exchange_time.hpp"

namespace tarnivex {

namespace {

using nlohmann::json;

json parse_json(std::string_view body) {
    json j = json::parse(body.begin(), body.end(), nullptr, false);
    if (j.is_discarded()) throw MarketError("the answer is not JSON");
    return j;
}

const json* member(const json* object, const char* key) {
    if (object == nullptr || !object->is_object()) return nullptr;
    auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

const json* first_item(const json* array) {
    if (array == nullptr || !array->is_array() || array->empty()) return nullptr;
    return &array->front();
}

// A plain number, or the {"raw": number} that formatted answers carry.
std::optional<double> number_of(const json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_object()) value = member(value, "raw");
    if (value == nullptr || !value->is_number()) return std::nullopt;
    const double d = value->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<std::string> text_of(const json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_object()) value = member(value, "raw");
    if (value == nullptr || !value->is_string()) return std::nullopt;
    std::string text = value->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

void put_number(QuoteRecord& record, const char* key, std::optional<double> value, double scale = 1.0) {
    if (value) record.set(key, *value * scale);
}

void put_text(QuoteRecord& record, const char* key, std::optional<std::string> value) {
    if (value) record.set(key, std::move(*value));
}

// The service's description cut to a readable length, never inside a character: the parser
// lets only well-formed UTF-8 through, so stepping back over continuation bytes is enough.
std::string readable(std::string description) {
    constexpr std::size_t kLength = 200;
    if (description.size() <= kLength) return description;
    std::size_t end = kLength;
    while (end > 0 && (static_cast<unsigned char>(description[end]) & 0xC0) == 0x80) --end;
    description.resize(end);
    return description;
}

// The error part of a {"<root>":{"result":null,"error":{...}}} answer, as a description.
std::string error_of(const json& root, const char* name, const char* fallback) {
    if (auto description = text_of(member(member(member(&root, name), "error"), "description"))) {
        return readable(std::move(*description));
    }
    return fallback;
}

}  // namespace

std::map<std::string, QuoteRecord> parse_batch_quotes(std::string_view body) {
    const json root = parse_json(body);
    const json* result = member(member(&root, "quoteResponse"), "result");
    if (result == nullptr || !result->is_array()) {
        throw MarketError(error_of(root, "quoteResponse", "the answer holds no quote list"));
    }
    std::map<std::string, QuoteRecord> records;
    for (const json& item : *result) {
        const std::optional<std::string> symbol = text_of(member(&item, "symbol"));
        if (!symbol) continue;
        const std::optional<std::string> type = text_of(member(&item, "quoteType"));
        if (type && *type == "NONE") continue;
        QuoteRecord record;
        put_number(record, quote_keys::kPrice, number_of(member(&item, "regularMarketPrice")));
        put_number(record, quote_keys::kPreviousClose, number_of(member(&item, "regularMarketPreviousClose")));
        put_number(record, quote_keys::kHigh, number_of(member(&item, "fiftyTwoWeekHigh")));
        put_number(record, quote_keys::kLow, number_of(member(&item, "fiftyTwoWeekLow")));
        put_number(record, quote_keys::kDividendYield, number_of(member(&item, "dividendYield")), 0.01);
        put_text(record, quote_keys::kQuoteType, type);
        records[*symbol] = std::move(record);
    }
    return records;
}

QuoteRecord parse_summary(std::string_view body) {
    const json root = parse_json(body);
    const json* result = first_item(member(member(&root, "quoteSummary"), "result"));
    if (result == nullptr || !result->is_object()) {
        throw MarketError(error_of(root, "quoteSummary", "the answer holds no summary"));
    }
    const json* price = member(result, "price");
    const json* detail = member(result, "summaryDetail");
    QuoteRecord record;
    put_number(record, quote_keys::kPrice, number_of(member(price, "regularMarketPrice")));
    auto previous = number_of(member(detail, "previousClose"));
    if (!previous) previous = number_of(member(price, "regularMarketPreviousClose"));
    put_number(record, quote_keys::kPreviousClose, previous);
    put_number(record, quote_keys::kHigh, number_of(member(detail, "fiftyTwoWeekHigh")));
    put_number(record, quote_keys::kLow, number_of(member(detail, "fiftyTwoWeekLow")));
    put_number(record, quote_keys::kDividendYield, number_of(member(detail, "dividendYield")));
    auto type = text_of(member(member(result, "quoteType"), "quoteType"));
    if (!type) type = text_of(member(price, "quoteType"));
    put_text(record, quote_keys::kQuoteType, type);
    put_text(record, quote_keys::kSector, text_of(member(member(result, "assetProfile"), "sector")));
    return record;
}

std::vector<DailyBar> parse_chart(std::string_view body) {
    const json root = parse_json(body);
    const json* result = first_item(member(member(&root, "chart"), "result"));
    if (result == nullptr || !result->is_object()) {
        throw MarketError(error_of(root, "chart", "the answer holds no price history"));
    }
    const json* stamps = member(result, "timestamp");
    if (stamps == nullptr || !stamps->is_array()) return {};

    const json* meta = member(result, "meta");
    const std::string zone = text_of(member(meta, "exchangeTimezoneName")).value_or("");
    const std::optional<double> gmtoffset = number_of(member(meta, "gmtoffset"));
    const bool known_zone = zone_offset_seconds(zone, 0).has_value();
    // A zone without written-out rules falls back to the offset the answer states, which is
    // exact for zones without daylight saving.
    if (!known_zone && !gmtoffset) throw MarketError("the price history names no known time zone");

    const json* closes = member(first_item(member(member(result, "indicators"), "quote")), "close");
    std::map<DateTime, std::optional<double>> by_date;
    for (std::size_t i = 0; i < stamps->size(); ++i) {
        const std::optional<double> stamp = number_of(&(*stamps)[i]);
        if (!stamp || std::fabs(*stamp) > 1e11) continue;
        const auto t = static_cast<std::int64_t>(*stamp);
        const int offset = known_zone ? *zone_offset_seconds(zone, t) : static_cast<int>(*gmtoffset);
        const DateTime date = from_unix_seconds(t, offset).date_part();
        std::optional<double> close;
        if (closes != nullptr && closes->is_array() && i < closes->size()) close = number_of(&(*closes)[i]);
        by_date[date] = close;  // a repeated date keeps its last bar
    }
    std::vector<DailyBar> bars;
    bars.reserve(by_date.size());
    for (const auto& [date, close] : by_date) bars.push_back(DailyBar{date, close});
    return bars;
}

std::optional<std::string> service_error_description(std::string_view body) {
    const json root = json::parse(body.begin(), body.end(), nullptr, false);
    if (root.is_discarded()) return std::nullopt;
    for (const char* name : {"finance", "quoteSummary", "chart", "quoteResponse"}) {
        if (auto text = text_of(member(member(member(&root, name), "error"), "description"))) {
            return readable(std::move(*text));
        }
    }
    return std::nullopt;
}

CrumbAnswer check_crumb(std::string_view body) {
    if (body.find("Too Many Requests") != std::string_view::npos) return CrumbAnswer::too_many_requests;
    if (body.empty() || body.size() > 64) return CrumbAnswer::invalid;
    for (const char c : body) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '<') return CrumbAnswer::invalid;
    }
    return CrumbAnswer::valid;
}

}  // namespace tarnivex
