#pragma once
// The market data from the Yahoo Finance service over an HTTP transport. One record per
// symbol per run: the first ask fetches it (with every other symbol announced alongside it),
// every later ask of the run is answered from what was fetched, failures included. Every
// request speaks as a current desktop browser; a 429 stops every request of the run not yet
// started, those handed to the transport together included; a request whose host cannot be
// reached or fails with 5xx is asked once more of the other API host.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "market/http_transport.hpp"
#include "market/market_data.hpp"
#include "market/yahoo_endpoints.hpp"

namespace tarnivex {

class YahooClient : public MarketData {
public:
    // Seconds since 1970 UTC, for a history asked by its span; the system clock by default.
    using UnixNow = std::function<std::int64_t()>;
    YahooClient(HttpTransport& transport, YahooEndpoints endpoints, UnixNow now = {});

    Symbol make_handle(const CellValue& ticker) override;
    // Fetches the records not yet had: batches of at most 50 symbols, all in flight together,
    // then, for a caller that writes the sector, one summary per symbol that is not an ETF.
    void announce(const std::vector<Symbol>& symbols, QuoteFields fields) override;
    QuoteRecord quote(const Symbol& symbol, QuoteFields fields) override;
    std::vector<DailyBar> daily_history(const Symbol& symbol, std::string_view period,
                                        std::string_view interval) override;

    // The requests the transport has started for this client so far in the run.
    std::size_t requests_sent() const { return requests_sent_; }

private:
    static constexpr const char* kPrefix = "Yahoo Finance: ";
    static constexpr const char* kTooManyRequests =
        "Yahoo Finance: too many requests (HTTP 429); no more requests are sent in this run";

    struct Entry {
        bool fetched = false;
        std::optional<QuoteRecord> record;
        std::string failure;
        bool unknown = false;  // answered, and the symbol not in the answer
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
    std::vector<HttpResponse> send_once(const std::vector<std::string>& urls);
    Outcome classify(const HttpResponse& response);
    Outcome fetch_history(const std::string& symbol, const std::string& period, const std::string& interval);
    void open_session();
    std::string hidden(std::string_view text) const;
    std::string described(std::string_view text) const;
    std::string status_text(const std::string& body, long status) const;
    void fetch_batches(const std::vector<std::string>& symbols);
    void fetch_sectors(const std::vector<std::string>& symbols);
    bool wants_sector(const std::string& symbol) const;

    HttpTransport& transport_;
    YahooEndpoints endpoints_;
    UnixNow now_;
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
