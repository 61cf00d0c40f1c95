#include "plain_market.hpp"

#include "common/error.hpp"
#include "market/browser_identity.hpp"
#include "market/yahoo_parse.hpp"

namespace bench {

using namespace tarnivex;

PlainMarket::PlainMarket(HttpTransport& transport, YahooEndpoints endpoints)
    : transport_(transport), endpoints_(std::move(endpoints)) {}

HttpResponse PlainMarket::get(const std::string& url) {
    ++requests_;
    HttpResponse r = transport_.get(HttpRequest{url, {{"User-Agent", kBrowserUserAgent}}});
    if (!r.received) throw MarketError(r.error);
    return r;
}

void PlainMarket::open_session() {
    if (!crumb_.empty()) return;
    get(endpoints_.cookie_url);
    crumb_ = get(endpoints_.crumb_url).body;
}

Symbol PlainMarket::make_handle(const CellValue& ticker) { return symbol_from_cell(ticker); }

// A row asks once per cell it fills, for the same symbol in a row; the next row, or sheet, asks
// for another symbol and so gets a request of its own.
QuoteRecord PlainMarket::quote(const Symbol& symbol, QuoteFields) {
    if (this_row_ && this_row_->first == symbol.text) return this_row_->second;
    open_session();
    const HttpResponse r = get(endpoints_.summary_url(symbol.text, crumb_));
    if (r.status != 200) throw MarketError("HTTP " + std::to_string(r.status));
    this_row_.emplace(symbol.text, parse_summary(r.body));
    return this_row_->second;
}

std::vector<DailyBar> PlainMarket::daily_history(const Symbol& symbol, std::string_view period,
                                                 std::string_view interval) {
    open_session();
    return parse_chart(get(endpoints_.chart_url(symbol.text, period, interval, crumb_)).body);
}

}  // namespace bench
