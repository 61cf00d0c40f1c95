#include "market/yahoo_client.hpp"

#include <algorithm>
#include <cctype>

#include "common/error.hpp"
#include "market/yahoo_parse.hpp"

#ifndef TARNIVEX_VERSION
#define TARNIVEX_VERSION "0"
#endif

namespace tarnivex {

namespace {

constexpr std::size_t kBatchSize = 50;
constexpr const char* kPrefix = "Yahoo Finance: ";
constexpr const char* kTooManyRequests =
    "Yahoo Finance: too many requests (HTTP 429); no more requests are sent in this run";

bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string host_of(const std::string& url) {
    const std::size_t start = url.find("://");
    if (start == std::string::npos) return {};
    const std::size_t from = start + 3;
    const std::size_t end = url.find_first_of("/?#:", from);
    return url.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

bool is_consent_host(const std::string& url) {
    const std::string host = host_of(url);
    return host.find("guce.yahoo.com") != std::string::npos || host.find("consent.yahoo.com") != std::string::npos;
}

// "HTTP 503", with the service's own description when its body carries one.
std::string status_text(const std::string& body, long status) {
    std::string text = "HTTP " + std::to_string(status);
    if (auto description = service_error_description(body)) text += " (" + *description + ")";
    return text;
}

}  // namespace

YahooClient::YahooClient(HttpTransport& transport, YahooEndpoints endpoints)
    : transport_(transport),
      endpoints_(std::move(endpoints)),
      // Without a User-Agent the service answers "too many requests".
      headers_{{"User-Agent", "Mozilla/5.0 (compatible; Tarnivex/" TARNIVEX_VERSION ")"}, {"Accept", "*/*"}} {}

Symbol YahooClient::make_handle(const CellValue& ticker) { return symbol_from_cell(ticker); }

std::string YahooClient::hidden(std::string text) const {
    for (const std::string& secret : secrets_) {
        if (secret.size() < 4) continue;
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
            text.replace(at, secret.size(), "(hidden)");
        }
    }
    return text;
}

std::vector<HttpResponse> YahooClient::send(const std::vector<std::string>& urls) {
    std::vector<HttpRequest> requests;
    requests.reserve(urls.size());
    for (const std::string& url : urls) requests.push_back(HttpRequest{url, headers_});
    requests_sent_ += requests.size();
    return transport_.get_all(requests);
}

void YahooClient::open_session() {
    if (session_open_) return;
    if (!stopped_.empty()) throw MarketError(stopped_);
    // A session that cannot be opened stops the run's requests: each would fail the same way.
    auto fail = [this](const std::string& why) {
        stopped_ = hidden(kPrefix + why);
        throw MarketError(stopped_);
    };
    const HttpResponse cookie = send({endpoints_.cookie_url}).front();
    if (!cookie.received) fail("the request failed (" + cookie.error + ")");
    if (is_consent_host(cookie.final_url)) fail("consent required (the service redirected to its consent page)");
    if (cookie.status == 429) fail("too many requests (HTTP 429); no more requests are sent in this run");
    for (const auto& [name, value] : cookie.headers) {
        if (!same_name(name, "Set-Cookie")) continue;
        const std::size_t eq = value.find('=');
        const std::size_t end = value.find(';');
        if (eq != std::string::npos && (end == std::string::npos || eq < end)) {
            secrets_.push_back(value.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1));
        }
    }

    const HttpResponse crumb = send({endpoints_.crumb_url}).front();
    if (!crumb.received) fail("the request failed (" + crumb.error + ")");
    if (is_consent_host(crumb.final_url)) fail("consent required (the service redirected to its consent page)");
    const CrumbAnswer answer = check_crumb(crumb.body);
    if (crumb.status == 429 || answer == CrumbAnswer::too_many_requests) {
        stopped_ = kTooManyRequests;
        throw MarketError(stopped_);
    }
    if (crumb.status != 200) fail("the session could not be opened: the crumb request answered " + status_text(crumb.body, crumb.status));
    if (answer != CrumbAnswer::valid) fail("the session could not be opened: the crumb answer is not a crumb");
    crumb_ = crumb.body;
    secrets_.push_back(crumb_);
    secrets_.push_back(url_encode(crumb_));
    session_open_ = true;
}

YahooClient::Outcome YahooClient::classify(const HttpResponse& response) {
    Outcome outcome;
    if (!response.received) {
        outcome.failure = hidden(kPrefix + std::string("the request failed (") + response.error + ")");
    } else if (response.status == 429) {
        stopped_ = kTooManyRequests;
        outcome.failure = stopped_;
    } else if (is_consent_host(response.final_url)) {
        outcome.failure = std::string(kPrefix) + "consent required (the service redirected to its consent page)";
    } else {
        outcome.answered = true;
        outcome.status = response.status;
        outcome.body = response.body;
    }
    return outcome;
}

std::vector<YahooClient::Outcome> YahooClient::fetch(const std::vector<UrlFor>& urls) {
    std::vector<Outcome> outcomes(urls.size());
    auto fail_all = [&](const std::string& why, const std::vector<std::size_t>& which) {
        for (std::size_t i : which) outcomes[i] = Outcome{false, 0, {}, why};
    };
    std::vector<std::size_t> pending(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) pending[i] = i;

    // At most two rounds: the second only after a 401 renewed the session, once per run.
    for (int round = 0; round < 2 && !pending.empty(); ++round) {
        if (!stopped_.empty()) {
            fail_all(stopped_, pending);
            break;
        }
        try {
            open_session();
        } catch (const MarketError& e) {
            fail_all(e.what(), pending);
            break;
        }
        std::vector<std::string> built;
        for (std::size_t i : pending) built.push_back(urls[i](crumb_));
        const std::vector<HttpResponse> responses = send(built);
        std::vector<std::size_t> unauthorized;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            Outcome outcome = classify(responses[k]);
            if (outcome.answered && outcome.status == 401) {
                unauthorized.push_back(pending[k]);
                outcome = Outcome{false, 0, {}, hidden(kPrefix + std::string("unauthorized: ") +
                                                       status_text(outcome.body, 401))};
            }
            outcomes[pending[k]] = std::move(outcome);
        }
        pending.clear();
        if (!unauthorized.empty() && !session_renewed_ && stopped_.empty()) {
            // A stale cookie or crumb: forget both, open a new session, ask once more.
            session_renewed_ = true;
            session_open_ = false;
            crumb_.clear();
            transport_.clear_cookies();
            pending = unauthorized;
        }
    }
    return outcomes;
}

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
            failure = hidden(kPrefix + std::string("the quote request answered ") + status_text(outcome.body, outcome.status));
        } else if (outcome.answered) {
            try {
                records = parse_batch_quotes(outcome.body);
            } catch (const MarketError& e) {
                failure = hidden(kPrefix + std::string("the quote answer cannot be read: ") + e.what());
            }
        }
        for (const std::string& symbol : batches[b]) {
            Entry& entry = entries_[symbol];
            entry.fetched = true;
            if (auto it = records.find(symbol); it != records.end()) {
                entry.record = std::move(it->second);
            } else {
                if (failure.empty()) {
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
    if (!entry.record) throw MarketError(entry.failure);
    return *entry.record;
}

std::vector<DailyBar> YahooClient::daily_history(const Symbol& symbol, std::string_view period,
                                                 std::string_view interval) {
    const std::string key = symbol.text + ' ' + std::string(period) + ' ' + std::string(interval);
    History& history = histories_[key];
    if (!history.bars && history.failure.empty()) {
        const std::string p(period), i(interval), s(symbol.text);
        const Outcome outcome = fetch({[this, s, p, i](const std::string& crumb) {
            return endpoints_.chart_url(s, p, i, crumb);
        }}).front();
        if (!outcome.answered) {
            history.failure = outcome.failure;
        } else if (outcome.status != 200 && outcome.status != 404) {
            history.failure = hidden(kPrefix + std::string("the price history of ") + s + " answered " +
                                     status_text(outcome.body, outcome.status));
        } else {
            try {
                history.bars = parse_chart(outcome.body);
            } catch (const MarketError& e) {
                history.failure = hidden(kPrefix + std::string("the price history of ") + s + ": " + e.what());
            }
        }
    }
    if (!history.bars) throw MarketError(history.failure);
    return *history.bars;
}

}  // namespace tarnivex
