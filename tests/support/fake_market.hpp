#pragma once
// A market that answers from what the test put in it, and logs what was asked.
#include <map>
#include <string>
#include <vector>

#include "common/failure_kind.hpp"
#include "market/market_data.hpp"

namespace tarnivex::testing {

class FakeMarket : public MarketData {
public:
    void add_quote(const std::string& symbol, QuoteRecord record) { records_[symbol] = std::move(record); }
    // The quote of the symbol fails with the kind the client would report (a 503: server_error).
    void fail_quote(const std::string& symbol, const std::string& description,
                    FailureKind kind = FailureKind::server_error) {
        failures_[symbol] = {description, kind};
    }
    void set_history(const std::string& symbol, std::vector<DailyBar> bars) { histories_[symbol] = std::move(bars); }
    void fail_history(const std::string& description) { history_failure_ = description; }
    // The kept answers remember "not found" for the symbol since that Japan-time day.
    void set_unknown_since(const std::string& symbol, DateTime day) { unknown_since_[symbol] = day; }
    // Makes every request fail, as with no connection.
    void go_offline(const std::string& description) { offline_ = description; }

    Symbol make_handle(const CellValue& ticker) override;
    void announce(const std::vector<Symbol>& symbols, QuoteFields fields) override;
    QuoteRecord quote(const Symbol& symbol, QuoteFields fields) override;
    std::optional<DateTime> unknown_since(const Symbol& symbol) override {
        auto it = unknown_since_.find(symbol.text);
        if (it == unknown_since_.end()) return std::nullopt;
        return it->second;
    }
    std::vector<DailyBar> daily_history(const Symbol& symbol, std::string_view period,
                                        std::string_view interval) override;

    // "announce AAPL,MSFT", "quote AAPL", "quote+sector AAPL", "history USDJPY=X 7d 1d".
    const std::vector<std::string>& log() const { return log_; }
    std::vector<std::string> quotes_asked() const;

private:
    std::map<std::string, QuoteRecord> records_;
    std::map<std::string, std::pair<std::string, FailureKind>> failures_;
    std::map<std::string, std::vector<DailyBar>> histories_;
    std::string history_failure_;
    std::string offline_;
    std::map<std::string, DateTime> unknown_since_;
    std::vector<std::string> log_;
};

// A record from key-value pairs: QuoteRecord r = record({{"regularMarketPrice", 1.5}}).
QuoteRecord record(std::initializer_list<std::pair<const std::string, QuoteValue>> values);

}  // namespace tarnivex::testing
