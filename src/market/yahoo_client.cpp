#include "market/yahoo_client.hpp"

#include <algorithm>
#include <chrono>

#include "common/error.hpp"
#include "market/browser_identity.hpp"
#include "market/yahoo_parse.hpp"

namespace tarnivex {

namespace {

constexpr std::size_t kBatchSize = 50;

// "7d" is seven days; nullopt for a period not written in days.
std::optional<int> days_of(std::string_view period) {
    if (period.size() < 2 || period.size() > 4 || period.back() != 'd') return std::nullopt;
    int days = 0;
    for (const char c : period.substr(0, period.size() - 1)) {
        if (c < '0' || c > '9') return std::nullopt;
        days = days * 10 + (c - '0');
    }
    return days;
}

std::int64_t system_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

YahooClient::YahooClient(HttpTransport& transport, YahooEndpoints endpoints, UnixNow now)
    : transport_(transport),
      endpoints_(std::move(endpoints)),
      now_(now ? std::move(now) : UnixNow(system_now)),
      // A current desktop browser's: anything else the service answers "too many requests".
      headers_{{"User-Agent", kBrowserUserAgent},
               {"Accept", kBrowserAccept},
               {"Accept-Language", kBrowserAcceptLanguage}} {}

Symbol YahooClient::make_handle(const CellValue& ticker) { return symbol_from_cell(ticker); }
bool YahooClient::wants_sector(const std::string& symbol) const {
    auto it = entries_.find(symbol);
    if (it == entries_.end() || !it->second.record || it->second.sector_fetched) return false;
    const QuoteValue* type = it->second.record->find(quote_keys::kQuoteType);
    const std::string* text = type ? std::get_if<std::string>(type) : nullptr;
    return !(text && *text == "ETF");
}

void YahooClient::fetch_batches(const std::vector<std::string>& symbols) {
    std::vector<std::vector<std::string>> batches;
    for (std::size_t i = 0; i < symbols.size(); i += kBatchSize) {
        batches.emplace_back(symbols.begin() + static_cast<std::ptrdiff_t>(i),
                             symbols.begin() + static_cast<std::ptrdiff_t>(std::min(symbols.size(), i + kBatchSize)));
    }
    std::vector<UrlFor> urls;
    for (const auto& batch : batches) {
        urls.push_back([this, batch](const std::string& crumb) { return endpoints_.quote_url(batch, crumb); });
    }
    const std::vector<Outcome> outcomes = fetch(urls);
    for (std::size_t b = 0; b < batches.size(); ++b) {
        const Outcome& outcome = outcomes[b];
        std::map<std::string, QuoteRecord> records;
        std::string failure = outcome.failure;
        if (outcome.answered && outcome.status != 200) {
            failure = kPrefix + std::string("the quote request answered ") + status_text(outcome.body, outcome.status);
        } else if (outcome.answered) {
            try {
                records = parse_batch_quotes(outcome.body);
            } catch (const MarketError& e) {
                failure = kPrefix + std::string("the quote answer cannot be read: ") + described(e.what());
            }
        }
        for (const std::string& symbol : batches[b]) {
            Entry& entry = entries_[symbol];
            entry.fetched = true;
            if (auto it = records.find(symbol); it != records.end()) {
                entry.record = std::move(it->second);
            } else {
                if (failure.empty()) {
                    entry.unknown = true;
                    entry.failure = kPrefix + std::string("Quote not found for symbol: ") + symbol;
                } else {
                    // After a 429 every failure reads the same; others say which symbol.
                    entry.failure = failure == stopped_ ? failure : failure + " (" + symbol + ")";
                }
            }
        }
    }
}

void YahooClient::fetch_sectors(const std::vector<std::string>& symbols) {
    std::vector<UrlFor> urls;
    for (const std::string& symbol : symbols) {
        urls.push_back([this, symbol](const std::string& crumb) { return endpoints_.summary_url(symbol, crumb); });
    }
    const std::vector<Outcome> outcomes = fetch(urls);
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        Entry& entry = entries_[symbols[i]];
        entry.sector_fetched = true;
        // A summary that fails leaves the record without a sector: the price stays usable.
        if (!outcomes[i].answered || outcomes[i].status != 200) continue;
        try {
            const QuoteRecord summary = parse_summary(outcomes[i].body);
            for (const char* key : {quote_keys::kSector, quote_keys::kQuoteType}) {
                const QuoteValue* value = summary.find(key);
                if (value && !entry.record->find(key)) entry.record->set(key, *value);
            }
        } catch (const MarketError&) {
        }
    }
}

void YahooClient::announce(const std::vector<Symbol>& symbols, QuoteFields fields) {
    std::vector<std::string> unfetched;
    for (const Symbol& symbol : symbols) {
        if (entries_[symbol.text].fetched) continue;
        if (std::find(unfetched.begin(), unfetched.end(), symbol.text) == unfetched.end()) unfetched.push_back(symbol.text);
    }
    if (!unfetched.empty()) fetch_batches(unfetched);
    if (fields != QuoteFields::with_sector) return;
    std::vector<std::string> sectors;
    for (const Symbol& symbol : symbols) {
        if (wants_sector(symbol.text) &&
            std::find(sectors.begin(), sectors.end(), symbol.text) == sectors.end()) {
            sectors.push_back(symbol.text);
        }
    }
    if (!sectors.empty()) fetch_sectors(sectors);
}

QuoteRecord YahooClient::quote(const Symbol& symbol, QuoteFields fields) {
    if (!entries_[symbol.text].fetched) fetch_batches({symbol.text});
    if (fields == QuoteFields::with_sector && wants_sector(symbol.text)) fetch_sectors({symbol.text});
    const Entry& entry = entries_[symbol.text];
    if (!entry.record && entry.unknown) throw UnknownSymbol(entry.failure);
    if (!entry.record) throw MarketError(entry.failure);
    return *entry.record;
}

// The history by range; should the service refuse the range (400 or 422, its "Invalid
// input"), once more by period1/period2 over the same last days, which it always takes.
YahooClient::Outcome YahooClient::fetch_history(const std::string& symbol, const std::string& period,
                                                const std::string& interval) {
    Outcome outcome = fetch({[this, symbol, period, interval](const std::string& crumb) {
        return endpoints_.chart_url(symbol, period, interval, crumb);
    }}).front();
    const std::optional<int> days = days_of(period);
    if (!outcome.answered || (outcome.status != 400 && outcome.status != 422) || !days) return outcome;
    const std::int64_t to = now_();
    const std::int64_t from = to - std::int64_t{*days} * 86'400;
    return fetch({[this, symbol, interval, from, to](const std::string& crumb) {
        return endpoints_.chart_url_between(symbol, from, to, interval, crumb);
    }}).front();
}

std::vector<DailyBar> YahooClient::daily_history(const Symbol& symbol, std::string_view period,
                                                 std::string_view interval) {
    const std::string key = symbol.text + ' ' + std::string(period) + ' ' + std::string(interval);
    History& history = histories_[key];
    if (!history.bars && history.failure.empty()) {
        const std::string& s = symbol.text;
        const Outcome outcome = fetch_history(s, std::string(period), std::string(interval));
        if (!outcome.answered) {
            history.failure = outcome.failure;
        } else if (outcome.status != 200 && outcome.status != 404) {
            history.failure = kPrefix + std::string("the price history of ") + s + " answered " +
                              status_text(outcome.body, outcome.status);
        } else {
            try {
                history.bars = parse_chart(outcome.body);
            } catch (const MarketError& e) {
                history.failure = kPrefix + std::string("the price history of ") + s + ": " + described(e.what());
            }
        }
    }
    if (!history.bars) throw MarketError(history.failure);
    return *history.bars;
}

}  // namespace tarnivex
