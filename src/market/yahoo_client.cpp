#include "market/yahoo_client.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include "common/error.hpp"
#include "market/browser_identity.hpp"
#include "market/client_failure.hpp"
#include "market/yahoo_parse.hpp"
#include "market/yahoo_requests.hpp"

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

// A price the sheets can show: present, finite and not zero. A record without one (a quote
// type NONE, a price of 0 or "NaN") is not yet an answer: the next source is asked.
bool has_usable_price(const QuoteRecord& record) {
    const QuoteValue* price = record.find(quote_keys::kPrice);
    const double* number = price ? std::get_if<double>(price) : nullptr;
    return number && std::isfinite(*number) && *number != 0;
}

// The hosts a run knows, for the dead network's rule of one host.
std::size_t hosts_of(const YahooEndpoints& endpoints) {
    std::set<std::string> hosts = {origin_of(endpoints.cookie_url), origin_of(endpoints.api_base)};
    for (const std::string& next : endpoints.next_cookie_urls) hosts.insert(origin_of(next));
    if (!endpoints.other_api_base.empty()) hosts.insert(origin_of(endpoints.other_api_base));
    return hosts.size();
}

std::int64_t system_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

YahooClient::YahooClient(HttpTransport& transport, YahooEndpoints endpoints, UnixNow now,
                         std::vector<std::string> identities)
    : transport_(transport),
      endpoints_(std::move(endpoints)),
      now_(now ? std::move(now) : UnixNow(system_now)),
      identities_(identities.empty() ? identities_for_run(std::nullopt, {}, now_()) : std::move(identities)),
      pause_([](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }),
      judgment_(endpoints_.api_base, endpoints_.other_api_base, hosts_of(endpoints_)) {
    // The quiet and the cookie hosts' patience follow the transport's request deadline, so a
    // transport with short deadlines (a test's) is judged on the same scale as the program's.
    const std::chrono::milliseconds deadline = transport_.request_deadline();
    judgment_.set_quiet(deadline);
    cookie_deadline_ = std::max(deadline / kCookieDeadlineDivisor, std::min(deadline, kCookieDeadlineAtLeast));
    use_identity(0);
}

Symbol YahooClient::make_handle(const CellValue& ticker) { return symbol_from_cell(ticker); }
bool YahooClient::wants_sector(const std::string& symbol) const {
    auto it = entries_.find(symbol);
    if (it == entries_.end() || !it->second.record || it->second.sector_fetched) return false;
    const QuoteValue* type = it->second.record->find(quote_keys::kQuoteType);
    const std::string* text = type ? std::get_if<std::string>(type) : nullptr;
    return !(text && *text == "ETF");
}


std::map<std::string, YahooClient::Fetched> YahooClient::fetch_batches(const std::vector<std::string>& symbols) {
    std::vector<std::vector<std::string>> batches;
    for (std::size_t i = 0; i < symbols.size(); i += kBatchSize) {
        batches.emplace_back(symbols.begin() + static_cast<std::ptrdiff_t>(i),
                             symbols.begin() + static_cast<std::ptrdiff_t>(std::min(symbols.size(), i + kBatchSize)));
    }
    std::vector<UrlFor> urls;
    for (const auto& batch : batches) {
        urls.push_back([this, batch](const std::string& crumb) { return endpoints_.quote_url(batch, crumb); });
    }
    if (!asking_fallback_) judgment_.expect_ordinary(batches.size());  // a batch asked again stands in
    std::map<std::string, Fetched> fetched;
    fetch(urls, Route::quote, [&](std::size_t b, Outcome& outcome) {
        std::map<std::string, QuoteRecord> records;
        ClientFailure failure = outcome.failure;
        const bool answered = outcome.answered && outcome.status == 200;
        if (outcome.answered && outcome.status != 200) {
            failure = answered_failure(outcome, "the quote request");
            // A batch route that is not there (403, 404) is not asked again in this run.
            if (outcome.status == 403 || outcome.status == 404) judgment_.retire(Route::quote, failure);
        } else if (answered) {
            try {
                records = parse_batch_quotes(outcome.body);
            } catch (const MarketError& e) {
                failure = client_failure(market_texts::Failure::unreadable, "the quote answer cannot be read: " + shown(e.what()));
            }
        }
        for (const std::string& symbol : batches[b]) {
            Fetched& f = fetched[symbol];
            if (auto it = records.find(symbol); it != records.end()) {
                f.record = std::move(it->second);
            } else if (answered && failure.empty()) {
                // Left out of the answer (the service has answered only part of a batch): not
                // yet unknown, the next source is asked.
                f.failure = client_failure(market_texts::Failure::route_failed, "the quote answer left out " + symbol);
            } else {
                // Asked once more as a batch only where that costs less than asking each symbol
                // alone (the other host may be asked too: two requests).
                f.batch_failed = batches[b].size() > 2;
                // After a 429 every failure reads the same; others say which symbol.
                f.final = judgment_.stopped();
                f.failure = f.final ? judgment_.stop_reason() : ClientFailure{failure.kind, failure.text + " (" + symbol + ")"};
            }
        }
    });
    return fetched;
}

// One request per symbol of the summary or the chart's meta, a part of the wave at a time.
std::map<std::string, YahooClient::Fetched> YahooClient::fetch_each(QuoteSource source,
                                                                    const std::vector<std::string>& symbols) {
    const bool summary = source == QuoteSource::summary;
    std::vector<UrlFor> urls;
    for (const std::string& symbol : symbols) {
        urls.push_back([this, symbol, summary](const std::string& crumb) {
            return summary ? endpoints_.summary_url(symbol, crumb) : endpoints_.chart_meta_url(symbol, crumb);
        });
    }
    const std::string what = summary ? "the summary of " : "the chart of ";
    std::map<std::string, Fetched> fetched;
    fetch(urls, summary ? Route::summary : Route::chart, [&](std::size_t i, Outcome& outcome) {
        Fetched& f = fetched[symbols[i]];
        if (!outcome.answered) {
            f.failure = outcome.failure;
        } else if (says_not_found(outcome.status, outcome.body)) {
            // The service's own words: "Quote not found for symbol: XYZ", shown as every other
            // text of the service is (an error page may echo the request, its cookies with it).
            f.failure = client_failure(market_texts::Failure::not_found, symbols[i],
                                       shown(service_error_description(outcome.body).value_or("")));
            f.unknown = true;
        } else if (outcome.status != 200) {
            f.failure = answered_failure(outcome, what + symbols[i]);
        } else {
            try {
                f.record = summary ? parse_summary(outcome.body) : parse_chart_meta(outcome.body);
            } catch (const MarketError& e) {
                f.failure = client_failure(market_texts::Failure::unreadable,
                                           what + symbols[i] + " cannot be read: " + shown(e.what()));
            }
        }
        f.final = !f.record && judgment_.stopped();
        if (f.final) f.failure = judgment_.stop_reason();
        // Confirmed unknown: no later source is asked.
        if (f.unknown) f.final = true;
    });
    return fetched;
}

// Each source of kQuoteSources in turn, for the symbols the ones before could not give.
void YahooClient::fetch_records(const std::vector<std::string>& symbols) {
    std::vector<std::string> pending = symbols;
    judgment_.symbols_asked(symbols.size());
    // Records without a usable price, and the symbols some source failed for: a record without
    // a price stands only when every source answered and none had one (the row's price blank);
    // when a source failed, the quote fails and the row keeps the price it showed.
    std::map<std::string, QuoteRecord> priceless;
    std::set<std::string> source_failed;
    for (const QuoteSource source : kQuoteSources) {
        if (pending.empty()) break;
        // A next source stands in for the one before: within the run's allowance, and the
        // symbols beyond it keep the failure they have.
        std::vector<std::string> asked = pending;
        const std::size_t allowance = judgment_.fallback_allowance();
        if (source != QuoteSource::batch && asked.size() > allowance) asked.resize(allowance);
        const bool was = asking_fallback_;
        asking_fallback_ = source != QuoteSource::batch;
        std::map<std::string, Fetched> fetched =
            source == QuoteSource::batch ? fetch_batches(asked) : fetch_each(source, asked);
        if (source == QuoteSource::batch) {
            // A batch that failed (on both hosts) is one failed request of a route still in
            // service: its symbols are asked once more as a batch, in a wave of their own, before
            // each of them costs a request of the next source (a batch of one or two symbols
            // goes to the next source at once).
            std::vector<std::string> again;
            for (const std::string& symbol : asked) {
                if (fetched[symbol].batch_failed && !fetched[symbol].final) again.push_back(symbol);
            }
            if (!again.empty() && !judgment_.retired(Route::quote) && !judgment_.stopped() &&
                judgment_.fallback_allowance() > 0) {
                asking_fallback_ = true;
                for (auto& [symbol, f] : fetch_batches(again)) fetched[symbol] = std::move(f);
            }
        }
        asking_fallback_ = was;
        std::vector<std::string> next;
        for (const std::string& symbol : pending) {
            if (!fetched.count(symbol)) {
                // Past the allowance: not asked, so its record is not "answered without a price".
                entries_[symbol].fetched = true;
                source_failed.insert(symbol);
                continue;
            }
            const Fetched& f = fetched.at(symbol);
            Entry& entry = entries_[symbol];
            entry.fetched = true;
            // Past the batch, the summary has been asked: the sector is not asked for again.
            if (source != QuoteSource::batch) entry.sector_fetched = true;
            if (f.record && has_usable_price(*f.record)) {
                entry.record = f.record;
                entry.failure = ClientFailure{};
                entry.unknown = false;
                if (source == QuoteSource::summary) learn_sector(symbol, *f.record);
                // The chart's meta carries neither the sector nor the yield: the summary that
                // would have given them failed this run.
                if (source == QuoteSource::chart_meta) {
                    for (const char* key : {quote_keys::kSector, quote_keys::kDividendYield}) {
                        if (!entry.record->find(key)) entry.record->mark_unlearned(key);
                    }
                }
                learn_priced(symbol);
                continue;
            }
            if (f.record) {
                priceless.emplace(symbol, *f.record);
                if (entry.failure.empty()) {
                    entry.failure = ClientFailure{FailureKind::no_price,
                                                  market_texts::described(market_texts::Failure::route_failed,
                                                                          "no usable price for " + symbol)};
                }
                next.push_back(symbol);
                continue;
            }
            // The first source's failure tells most (more than a record without a price); a
            // 429 later on overrides it.
            if (entry.failure.empty() || entry.failure.kind == FailureKind::no_price || f.final) entry.failure = f.failure;
            if (f.unknown) entry.unknown = true;
            if (!f.unknown) source_failed.insert(symbol);
            if (!f.final) next.push_back(symbol);
        }
        pending = std::move(next);
    }
    for (const auto& [symbol, record] : priceless) {
        Entry& entry = entries_[symbol];
        if (entry.record || entry.unknown || source_failed.count(symbol)) continue;
        // Every source answered, none with a price: the record stands without one (the row's
        // price blank, the fields that came written), as the caller's rules for a price the
        // service has not got want it; the kind no_price is what a failed quote would say.
        QuoteRecord without_price;  // a price of 0 or "NaN" is no price
        for (const auto& [key, value] : record.values()) {
            if (key != quote_keys::kPrice) without_price.set(key, value);
        }
        for (const std::string& key : record.unlearned_keys()) without_price.mark_unlearned(key);
        entry.record = std::move(without_price);
        entry.failure = ClientFailure{};
    }
    // A symbol the service does not know is kept no more, and remembered since when.
    for (const std::string& symbol : symbols) {
        if (entries_[symbol].unknown) learn_unknown(symbol);
    }
}

void YahooClient::fetch_sectors(const std::vector<std::string>& wanted) {
    // A sector kept from an earlier run is not asked again while it is young.
    const std::vector<std::string> symbols = sectors_to_ask(wanted);
    if (symbols.empty()) return;
    std::vector<UrlFor> urls;
    for (const std::string& symbol : symbols) {
        urls.push_back([this, symbol](const std::string& crumb) { return endpoints_.summary_url(symbol, crumb); });
    }
    judgment_.expect_ordinary(symbols.size());
    fetch(urls, Route::summary, [&](std::size_t i, Outcome& outcome) {
        Entry& entry = entries_[symbols[i]];
        entry.sector_fetched = true;
        // A summary that fails leaves the record without a sector: the price stays usable.
        if (!outcome.answered || outcome.status != 200) {
            const bool not_found = outcome.answered && says_not_found(outcome.status, outcome.body);
            sector_not_had(symbols[i], not_found);
            if (!not_found && entry.record) {
                for (const char* key : {quote_keys::kSector, quote_keys::kDividendYield}) {
                    if (!entry.record->find(key)) entry.record->mark_unlearned(key);
                }
            }
            return;
        }
        try {
            const QuoteRecord summary = parse_summary(outcome.body);
            for (const char* key : {quote_keys::kSector, quote_keys::kQuoteType}) {
                const QuoteValue* value = summary.find(key);
                if (value && !entry.record->find(key)) entry.record->set(key, *value);
            }
            learn_sector(symbols[i], summary);
        } catch (const MarketError&) {
            sector_not_had(symbols[i], false);
            if (entry.record && !entry.record->find(quote_keys::kSector)) entry.record->mark_unlearned(quote_keys::kSector);
        }
    });
}

void YahooClient::announce(const std::vector<Symbol>& symbols, QuoteFields fields) {
    std::vector<std::string> unfetched;
    for (const Symbol& symbol : symbols) {
        if (entries_[symbol.text].fetched) continue;
        if (std::find(unfetched.begin(), unfetched.end(), symbol.text) == unfetched.end()) unfetched.push_back(symbol.text);
    }
    if (!unfetched.empty()) fetch_records(unfetched);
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
    if (!entries_[symbol.text].fetched) fetch_records({symbol.text});
    if (fields == QuoteFields::with_sector && wants_sector(symbol.text)) fetch_sectors({symbol.text});
    const Entry& entry = entries_[symbol.text];
    // A source that said "not found" outweighs an earlier record that had no price.
    if (entry.unknown) throw UnknownSymbol(entry.failure.text);
    if (!entry.record) raise(entry.failure);
    return *entry.record;
}

// The history by range; should the service refuse the range (400 or 422, its "Invalid
// input"), once more by period1/period2 over the same last days, which it always takes.
YahooClient::Outcome YahooClient::fetch_history(const std::string& symbol, const std::string& period,
                                                const std::string& interval) {
    Outcome outcome;
    fetch({[this, symbol, period, interval](const std::string& crumb) {
              return endpoints_.chart_url(symbol, period, interval, crumb);
          }},
          Route::chart, [&](std::size_t, Outcome& o) { outcome = std::move(o); });
    const std::optional<int> days = days_of(period);
    if (!outcome.answered || (outcome.status != 400 && outcome.status != 422) || !days ||
        judgment_.fallback_allowance() == 0) {
        return outcome;
    }
    const std::int64_t to = now_();
    const std::int64_t from = to - std::int64_t{*days} * 86'400;
    const bool was = asking_fallback_;
    asking_fallback_ = true;
    Outcome by_period;
    fetch({[this, symbol, interval, from, to](const std::string& crumb) {
              return endpoints_.chart_url_between(symbol, from, to, interval, crumb);
          }},
          Route::chart, [&](std::size_t, Outcome& o) { by_period = std::move(o); });
    asking_fallback_ = was;
    return by_period;
}

std::vector<DailyBar> YahooClient::daily_history(const Symbol& symbol, std::string_view period,
                                                 std::string_view interval) {
    const std::string key = symbol.text + ' ' + std::string(period) + ' ' + std::string(interval);
    History& history = histories_[key];
    if (!history.bars && history.failure.empty()) {
        const std::string& s = symbol.text;
        judgment_.expect_ordinary(1);
        const Outcome outcome = fetch_history(s, std::string(period), std::string(interval));
        if (!outcome.answered) {
            history.failure = outcome.failure;
        } else if (outcome.status != 200 && outcome.status != 404) {
            history.failure = answered_failure(outcome, "the price history of " + s);
        } else {
            try {
                history.bars = parse_chart(outcome.body);
            } catch (const MarketError& e) {
                history.failure = client_failure(outcome.status == 404 ? market_texts::Failure::not_found
                                                                       : market_texts::Failure::unreadable,
                                                 s, "the price history of " + s + ": " + shown(e.what()));
                history.unknown = outcome.status == 404;
            }
        }
    }
    if (!history.bars && history.unknown) throw UnknownSymbol(history.failure.text);
    if (!history.bars) raise(history.failure);
    return *history.bars;
}

}  // namespace tarnivex
