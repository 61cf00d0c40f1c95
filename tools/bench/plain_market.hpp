#pragma once
// The plain pattern the benchmark compares against: one summary request per row, one at a time,
// nothing shared between rows or sheets (a row that asks twice, for two cells, is answered from
// its one request). Only the session and the rate's history are made as this client makes them.
#include <optional>
#include <string>

#include "market/http_transport.hpp"
#include "market/market_data.hpp"
#include "market/yahoo_endpoints.hpp"

namespace bench {

class PlainMarket : public tarnivex::MarketData {
public:
    PlainMarket(tarnivex::HttpTransport& transport, tarnivex::YahooEndpoints endpoints);

    tarnivex::Symbol make_handle(const tarnivex::CellValue& ticker) override;
    void announce(const std::vector<tarnivex::Symbol>&, tarnivex::QuoteFields) override {}
    tarnivex::QuoteRecord quote(const tarnivex::Symbol& symbol, tarnivex::QuoteFields fields) override;
    std::vector<tarnivex::DailyBar> daily_history(const tarnivex::Symbol& symbol, std::string_view period,
                                                  std::string_view interval) override;
    std::size_t requests_sent() const { return requests_; }

private:
    tarnivex::HttpResponse get(const std::string& url);
    void open_session();

    tarnivex::HttpTransport& transport_;
    tarnivex::YahooEndpoints endpoints_;
    std::string crumb_;
    std::optional<std::pair<std::string, tarnivex::QuoteRecord>> this_row_;
    std::size_t requests_ = 0;
};

}  // namespace bench
