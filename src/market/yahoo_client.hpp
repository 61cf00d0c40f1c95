#pragma once
// The market data from the Yahoo Finance service over an HTTP transport. One record per
// symbol per run: the first ask fetches it (with every other symbol announced alongside it),
// every later ask of the run is answered from what was fetched, failures included.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "market/http_transport.hpp"
#include "market/market_data.hpp"
#include "market/yahoo_endpoints.hpp"

namespace tarnivex {

class YahooClient : public MarketData {
public:
    YahooClient(HttpTransport& transport, YahooEndpoints endpoints);

    Symbol make_handle(const CellValue& ticker) override;
    // Fetches the records not yet had: batches of at most 50 symbols, all in flight together,
    // then, for a caller that writes the sector, one summary per symbol that is not an ETF.
    void announce(const std::vector<Symbol>& symbols, QuoteFields fields) override;
    QuoteRecord quote(const Symbol& symbol, QuoteFields fields) override;
    std::vector<DailyBar> daily_history(const Symbol& symbol, std::string_view period,
                                        std::string_view interval) override;

    // The requests this client has handed to the transport so far in the run.
    std::size_t requests_sent() const { return requests_sent_; }

private:
    struct Entry {
        bool fetched = false;
        std::optional<QuoteRecord> record;
        std::string failure;
        bool sector_fetched = false;
    };
    struct History {
        std::optional<std::vector<DailyBar>> bars;
        std::string failure;
    };
    // A data request's URL, built anew from the crumb, so it can be repeated after the
    // session has been renewed.
    using UrlFor = std::function<std::string(const std::string& crumb)>;
    // An answer the client can read (its status and body), or the description of why not.
    struct Outcome {
        bool answered = false;
        long status = 0;
        std::string body;
        std::string failure;
    };

    std::vector<Outcome> fetch(const std::vector<UrlFor>& urls);
    std::vector<HttpResponse> send(const std::vector<std::string>& urls);
    Outcome classify(const HttpResponse& response);
    void open_session();
    std::string hidden(std::string text) const;
    void fetch_batches(const std::vector<std::string>& symbols);
    void fetch_sectors(const std::vector<std::string>& symbols);
    bool wants_sector(const std::string& symbol) const;

    HttpTransport& transport_;
    YahooEndpoints endpoints_;
    HttpHeaders headers_;
    std::string crumb_;
    std::vector<std::string> secrets_;  // the crumb and cookie values, kept out of every description
    bool session_open_ = false;
    bool session_renewed_ = false;
    std::string stopped_;  // once set, every later request of the run fails with it
    std::map<std::string, Entry> entries_;
    std::map<std::string, History> histories_;
    std::size_t requests_sent_ = 0;
};

}  // namespace tarnivex
