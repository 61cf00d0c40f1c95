#include "market/yahoo_parse.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "common/error.hpp"
#include "market/exchange_time.hpp"

namespace tarnivex {

namespace {

using nlohmann::json;

constexpr int kMaxDepth = 64;          // no answer of the service nests deeper
constexpr std::size_t kCellChars = 32'767;  // the most a cell holds, in UTF-16 units
constexpr double kMaxOffsetSeconds = 18 * 3600;

// Walks the answer without building it and stops at the first container nested deeper than
// kMaxDepth, so that a hostile answer costs neither stack nor memory.
struct DepthCheck : nlohmann::json_sax<json> {
    int depth = 0;
    bool too_deep = false;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --depth, true; }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return --depth, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    bool enter() {
        too_deep = ++depth > kMaxDepth;
        return !too_deep;
    }
};

bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// A number too large for a double (1e400) would make the whole answer unreadable to the JSON
// reader, and with it every other symbol of a batch. Such a number becomes null here, so that it
// counts as missing and every other value stands. The text is copied only when one is found.
std::optional<std::string> without_overflowing_numbers(std::string_view body) {
    std::optional<std::string> out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < body.size();) {
        const char c = body[i];
        if (c == '"') {  // a string: nothing in it is a number
            for (++i; i < body.size() && body[i] != '"'; ++i) {
                if (body[i] == '\\') ++i;
            }
            ++i;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < body.size() && is_number_char(body[i])) ++i;
        const std::string_view token = body.substr(start, i - start);
        double value = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        const bool whole = end == token.data() + token.size();
        const bool underflow = token.find("e-") != std::string_view::npos || token.find("E-") != std::string_view::npos;
        if (whole && error == std::errc::result_out_of_range && !underflow) {
            if (!out) out.emplace();
            out->append(body.substr(copied, start - copied));
            out->append("null");
            copied = i;
        }
    }
    if (out) out->append(body.substr(copied));
    return out;
}

json parse_json(std::string_view given) {
    const std::optional<std::string> mended = without_overflowing_numbers(given);
    const std::string_view body = mended ? std::string_view(*mended) : given;
    DepthCheck check;
    json::sax_parse(body.begin(), body.end(), &check, json::input_format_t::json, false);
    if (check.too_deep) throw MarketError("the answer is nested deeper than 64 levels");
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

// A price whose hundredths overflow cannot be rounded to a rate or a cent: it counts as none.
std::optional<double> price_of(const json* value) {
    const std::optional<double> d = number_of(value);
    if (!d || !std::isfinite(*d * 100.0)) return std::nullopt;
    return d;
}

// Whether a text fits in a cell and shows as it is: at most kCellChars UTF-16 units, no
// control character (C0, DEL, C1). The text is valid UTF-8: the JSON reader made sure.
bool fits_a_cell(const std::string& text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
        if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    return units <= kCellChars;
}

// The string itself, whatever it holds (a description to be shown cut, never written).
std::optional<std::string> raw_text_of(const json* value) {
    if (value == nullptr) return std::nullopt;
    if (value->is_object()) value = member(value, "raw");
    if (value == nullptr || !value->is_string()) return std::nullopt;
    std::string text = value->get<std::string>();
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> text_of(const json* value) {
    std::optional<std::string> text = raw_text_of(value);
    if (text && !fits_a_cell(*text)) return std::nullopt;
    return text;
}

void put_number(QuoteRecord& record, const char* key, std::optional<double> value, double scale = 1.0) {
    if (value) record.set(key, *value * scale);
}

void put_text(QuoteRecord& record, const char* key, std::optional<std::string> value) {
    if (value) record.set(key, std::move(*value));
}

// A 52-week range from a source that stands in for the batch, written only when it can be one:
// low <= price <= high, and wider than the day's range where the answer gives that (the chart's
// meta has carried the day's high and low as the 52-week range). A range that fails the check
// is left out whole and marked unlearned, so the row's 52-week cells never show something false.
void put_checked_range(QuoteRecord& record, std::optional<double> price, std::optional<double> high,
                       std::optional<double> low, std::optional<double> day_high, std::optional<double> day_low) {
    const bool refused = (high && low && *low > *high) || (price && ((high && *price > *high) || (low && *price < *low))) ||
                         (high && low && day_high && day_low && !(*high - *low > *day_high - *day_low));
    if (refused) {
        // Not learnt this run: the answer said something, but nothing the sheet may believe.
        record.mark_unlearned(quote_keys::kHigh);
        record.mark_unlearned(quote_keys::kLow);
        return;
    }
    put_number(record, quote_keys::kHigh, high);
    put_number(record, quote_keys::kLow, low);
}

// The error part of a {"<root>":{"result":null,"error":{...}}} answer, as a description.
std::string error_of(const json& root, const char* name, const char* fallback) {
    if (auto description = raw_text_of(member(member(member(&root, name), "error"), "description"))) return *description;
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
        put_number(record, quote_keys::kPreviousClose, price_of(member(&item, "regularMarketPreviousClose")));
        put_number(record, quote_keys::kHigh, number_of(member(&item, "fiftyTwoWeekHigh")));
        put_number(record, quote_keys::kLow, number_of(member(&item, "fiftyTwoWeekLow")));
        put_number(record, quote_keys::kDividendYield, number_of(member(&item, "dividendYield")), 0.01);
        put_text(record, quote_keys::kQuoteType, type);
        records[*symbol] = std::move(record);
    }
    return records;
}

// The one result of a chart answer; raises the service's own error when it holds none.
const json* chart_result(const json& root) {
    const json* result = first_item(member(member(&root, "chart"), "result"));
    if (result == nullptr || !result->is_object()) {
        throw MarketError(error_of(root, "chart", "the answer holds no price history"));
    }
    return result;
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
    const std::optional<double> now = number_of(member(price, "regularMarketPrice"));
    put_number(record, quote_keys::kPrice, now);
    auto previous = price_of(member(detail, "previousClose"));
    if (!previous) previous = price_of(member(price, "regularMarketPreviousClose"));
    put_number(record, quote_keys::kPreviousClose, previous);
    auto day_high = number_of(member(detail, "dayHigh"));
    if (!day_high) day_high = number_of(member(price, "regularMarketDayHigh"));
    auto day_low = number_of(member(detail, "dayLow"));
    if (!day_low) day_low = number_of(member(price, "regularMarketDayLow"));
    put_checked_range(record, now, number_of(member(detail, "fiftyTwoWeekHigh")),
                      number_of(member(detail, "fiftyTwoWeekLow")), day_high, day_low);
    // A fund's summary carries its yield as `yield`, in the same unit (a fraction).
    auto yield = number_of(member(detail, "dividendYield"));
    if (!yield) yield = number_of(member(detail, "yield"));
    put_number(record, quote_keys::kDividendYield, yield);
    auto type = text_of(member(member(result, "quoteType"), "quoteType"));
    if (!type) type = text_of(member(price, "quoteType"));
    put_text(record, quote_keys::kQuoteType, type);
    put_text(record, quote_keys::kSector, text_of(member(member(result, "assetProfile"), "sector")));
    return record;
}

std::vector<DailyBar> parse_chart(std::string_view body) {
    const json root = parse_json(body);
    const json* result = chart_result(root);
    const json* stamps = member(result, "timestamp");
    if (stamps == nullptr || !stamps->is_array()) return {};

    const json* meta = member(result, "meta");
    const std::string zone = text_of(member(meta, "exchangeTimezoneName")).value_or("");
    const std::optional<double> stated = number_of(member(meta, "gmtoffset"));
    // No zone is further than 18 hours off: a larger offset is no offset.
    const bool has_offset = stated.has_value() && std::fabs(*stated) <= kMaxOffsetSeconds;
    const double offset_seconds = has_offset ? *stated : 0.0;
    const bool known_zone = zone_offset_seconds(zone, 0).has_value();
    // A zone without written-out rules falls back to the offset the answer states, which is
    // exact for zones without daylight saving.
    if (!known_zone && !has_offset) throw MarketError("the price history names no known time zone");

    const json* closes = member(first_item(member(member(result, "indicators"), "quote")), "close");
    std::map<DateTime, std::optional<double>> by_date;
    for (std::size_t i = 0; i < stamps->size(); ++i) {
        const std::optional<double> stamp = number_of(&(*stamps)[i]);
        if (!stamp || std::fabs(*stamp) > 1e11) continue;
        const auto t = static_cast<std::int64_t>(*stamp);
        const int offset = known_zone ? *zone_offset_seconds(zone, t) : static_cast<int>(offset_seconds);
        const DateTime date = from_unix_seconds(t, offset).date_part();
        std::optional<double> close;
        if (closes != nullptr && closes->is_array() && i < closes->size()) close = price_of(&(*closes)[i]);
        by_date[date] = close;  // a repeated date keeps its last bar
    }
    std::vector<DailyBar> bars;
    bars.reserve(by_date.size());
    for (const auto& [date, close] : by_date) bars.push_back(DailyBar{date, close});
    return bars;
}

QuoteRecord parse_chart_meta(std::string_view body) {
    const json root = parse_json(body);
    const json* result = chart_result(root);
    const json* meta = member(result, "meta");
    QuoteRecord record;
    const std::optional<double> now = number_of(member(meta, "regularMarketPrice"));
    put_number(record, quote_keys::kPrice, now);
    auto previous = price_of(member(meta, "chartPreviousClose"));
    if (!previous) previous = price_of(member(meta, "previousClose"));
    put_number(record, quote_keys::kPreviousClose, previous);
    put_checked_range(record, now, number_of(member(meta, "fiftyTwoWeekHigh")), number_of(member(meta, "fiftyTwoWeekLow")),
                      number_of(member(meta, "regularMarketDayHigh")), number_of(member(meta, "regularMarketDayLow")));
    // "ETF", "EQUITY", ...: what the profit-and-loss sheet's fund rule reads.
    put_text(record, quote_keys::kQuoteType, text_of(member(meta, "instrumentType")));
    return record;
}

std::optional<std::string> service_error_description(std::string_view body) {
    json root;
    try {
        root = parse_json(body);
    } catch (const MarketError&) {
        return std::nullopt;
    }
    for (const char* name : {"finance", "quoteSummary", "chart", "quoteResponse"}) {
        if (auto text = raw_text_of(member(member(member(&root, name), "error"), "description"))) return text;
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

bool says_not_found(long status, std::string_view body) {
    if (status != 404) return false;
    const std::optional<std::string> description = service_error_description(body);
    return description && (description->find("Quote not found") != std::string::npos ||
                           description->find("No data found") != std::string::npos);
}

}  // namespace tarnivex
