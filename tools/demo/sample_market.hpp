#pragma once
// A market that answers from the sample's dozen tickers, with a USD/JPY history of the
// week before `today`. Other symbols are unknown to it, as to the real service.
#include <string>
#include <vector>

#include "market/market_data.hpp"

namespace tarnivex::sample {

class SampleMarket : public MarketData {
public:
    explicit SampleMarket(const DateTime& today) : today_(today) {}

    Symbol make_handle(const CellValue& ticker) override { return symbol_from_cell(ticker); }
    void announce(const std::vector<Symbol>& symbols, QuoteFields fields) override;
    QuoteRecord quote(const Symbol& symbol, QuoteFields fields) override;
    std::vector<DailyBar> daily_history(const Symbol& symbol, std::string_view period,
                                        std::string_view interval) override;

    int announced() const { return announced_; }
    int quotes() const { return quotes_; }

private:
    DateTime today_;
    int announced_ = 0;
    int quotes_ = 0;
};

}  // namespace tarnivex::sample
