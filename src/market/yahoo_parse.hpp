#pragma once
// Reading the service's answers into quote records and daily bars. Every answer is outside
// input: a value of the wrong type, null, {} or a missing key becomes a missing key, and so do
// a close or previous close whose hundredths are not finite, a gmtoffset beyond ±18 h, and a
// text longer than a cell holds (32,767) or holding a control character; an answer that is not
// the expected shape at all, or nests deeper than 64 levels, raises MarketError. Nothing here
// crashes on a body. Descriptions come uncut: the client masks its secrets, then cuts.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "market/market_data.hpp"

namespace tarnivex {

// The batch quote: one record per symbol the answer holds, keyed by its symbol. Symbols the
// service does not know are simply absent. dividendYield comes in percent and is carried as
// a fraction; previousClose is regularMarketPreviousClose. A "NONE" quote type (a delisted
// symbol) counts as absent.
std::map<std::string, QuoteRecord> parse_batch_quotes(std::string_view body);

// The per-symbol summary as a full record (dividendYield already a fraction there; a fund's
// `yield` where it has no dividendYield). An unknown symbol raises MarketError with the
// service's own description.
QuoteRecord parse_summary(std::string_view body);

// The daily bars, oldest first, one per trading date in the exchange's zone: the last bar of
// a repeated date wins; a null close is a bar without a close; no timestamps, no bars.
std::vector<DailyBar> parse_chart(std::string_view body);

// The chart's meta as a quote record, the last source of a quote: the price
// (regularMarketPrice), the previous close (chartPreviousClose, else previousClose), the
// quote type (instrumentType) and the 52-week range. An answer without a chart result raises
// MarketError. The summary's and the meta's 52-week range is kept only when it can be one
// (low <= price <= high, wider than the day's range where the answer gives it).
QuoteRecord parse_chart_meta(std::string_view body);

// The service's own description in an error answer ({"finance":{"error":...}} and the like);
// nullopt when the body holds none.
std::optional<std::string> service_error_description(std::string_view body);
// The service's own "does not know this symbol": a 404 whose description is the summary's
// "Quote not found" or the chart's "No data found". An answer about the symbol asked, nothing else.
bool says_not_found(long status, std::string_view body);

enum class CrumbAnswer { valid, too_many_requests, invalid };
// A crumb is short and plain ASCII: an empty body, white space, markup, a byte outside
// printable ASCII or an overlong text is not one (it goes into every query and is masked in
// descriptions byte for byte); "Too Many Requests" in it is the rate limit answering in disguise.
CrumbAnswer check_crumb(std::string_view body);

}  // namespace tarnivex
