// The client's requests: the breaker, the other host, the one renewal, and descriptions that
// are safe to show.

#include <algorithm>
#include <cstdio>

#include "common/error.hpp"
#include "market/yahoo_client.hpp"
#include "market/yahoo_parse.hpp"
#include "market/yahoo_requests.hpp"

namespace tarnivex {

namespace {

constexpr std::size_t kDescriptionBytes = 200;  // of the service's own text, in a description

// The rate limit: the run's breaker trips on it, inside a wave of requests too, whatever the
// route and whatever the body and its type (the chart's 23-byte text/html of 2025-12 included).
bool rate_limited(const HttpResponse& response) { return response.received && response.status == 429; }

// A host that could not be reached, gave up, or failed in itself: the other host may answer.
bool host_failed(const HttpResponse& response) {
    if (response.not_started) return false;
    return !response.received || (response.status >= 500 && response.status <= 599);
}

// At most `bytes`, never ending inside a UTF-8 sequence.
std::string cut_at_character(std::string text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

}  // namespace

std::string too_many_requests_text() {
    return market_texts::described(market_texts::Failure::too_many_requests,
                                   "HTTP 429 Too Many Requests; no more requests are sent in this run");
}

// A text of the service's or the transport's, safe to show: every occurrence of a secret of
// four or more characters, the longest first where several start at one place, becomes
// "(hidden)", then the text is cut to a readable length at a character boundary (a cut first
// could leave part of a secret showing). The text is read once, so a secret found inside
// "(hidden)" itself changes nothing, and only as far as can be shown: the cost is the shown
// length times the secrets kept, whatever the length of the text.
std::string YahooClient::described(std::string_view text) const {
    std::string out;
    for (std::size_t at = 0; at < text.size() && out.size() <= kDescriptionBytes;) {
        std::size_t longest = 0;
        for (const std::string& secret : secrets_) {
            if (secret.size() >= 4 && secret.size() > longest && text[at] == secret.front() &&
                text.compare(at, secret.size(), secret) == 0) {
                longest = secret.size();
            }
        }
        if (longest > 0) {
            out += "(hidden)";
            at += longest;
        } else {
            out += text[at++];
        }
    }
    return cut_at_character(std::move(out), kDescriptionBytes);
}

// A request that got no answer, in the user's words for its kind.
std::string YahooClient::network_failure(const HttpResponse& response) const {
    using market_texts::Failure;
    const std::string detail = "the request failed (" + described(response.error) + ")";
    switch (response.failure) {
        case NetworkFailure::name_not_resolved: return market_texts::described(Failure::name_blocked, detail);
        case NetworkFailure::tls: return market_texts::described(Failure::tls_failed, detail);
        case NetworkFailure::certificate_date: {
            // The service's certificates are valid now; by this computer's clock they are not.
            const DateTime clock = from_unix_seconds(now_(), 0);
            char reads[64];
            std::snprintf(reads, sizeof reads, "%04d-%02d-%02d %02d:%02d UTC", clock.year, clock.month, clock.day,
                          clock.hour, clock.minute);
            return market_texts::described(Failure::clock_wrong,
                                           "the certificate is not yet valid or has expired by this computer's clock, "
                                           "which reads " + std::string(reads) + "; " + detail);
        }
        default: return market_texts::described(Failure::unreachable, detail);
    }
}

// "HTTP 503", with the service's own description when its body carries one.
std::string YahooClient::status_text(const std::string& body, long status) const {
    std::string text = "HTTP " + std::to_string(status);
    if (auto description = service_error_description(body)) text += " (" + described(*description) + ")";
    return text;
}

// An answer with a status other than 200 from a data route.
std::string YahooClient::answered_failure(const Outcome& outcome, const std::string& what) const {
    return market_texts::described(market_texts::Failure::route_failed,
                                   what + " answered " + status_text(outcome.body, outcome.status));
}

// The scheme, host and port of a URL: one host of the service as the network sees it.
std::string origin_of(const std::string& url) {
    const std::size_t start = url.find("://");
    if (start == std::string::npos) return url;
    const std::size_t end = url.find_first_of("/?#", start + 3);
    return url.substr(0, end);
}

namespace {

// An answer that counts against its route's budget: the route refusing or failing.
bool route_failure(const HttpResponse& r) {
    return r.received && (r.status == 403 || r.status == 404 || (r.status >= 500 && r.status <= 599));
}

bool swallowed(const HttpResponse& r) { return !r.not_started && !r.received && r.failure == NetworkFailure::timed_out; }

}  // namespace

std::string YahooClient::preferred(const std::string& url) const {
    const bool first = !endpoints_.api_base.empty() && url.rfind(endpoints_.api_base, 0) == 0;
    const std::string& mine = first ? endpoints_.api_base : endpoints_.other_api_base;
    const std::string& theirs = first ? endpoints_.other_api_base : endpoints_.api_base;
    if (!demoted_.count(mine) || demoted_.count(theirs)) return url;
    auto other = endpoints_.on_other_host(url);
    return other ? *other : url;
}

void YahooClient::observe(const std::string& url, const HttpResponse& response) {
    if (response.not_started) return;
    const auto now = ticks_();
    if (response.received) last_answer_ = now;
    // A host that swallowed a request or failed in itself is asked last for the rest of the run.
    if (swallowed(response) || (response.received && response.status >= 500 && response.status <= 599)) {
        for (const std::string* base : {&endpoints_.api_base, &endpoints_.other_api_base}) {
            if (!base->empty() && url.rfind(*base, 0) == 0) demoted_.insert(*base);
        }
    }
    if (!swallowed(response)) return;
    ++swallowed_[origin_of(url)];
    // One lost request is one lost request. The network is dead only when two hosts have
    // swallowed what they were sent (or the one host twice, where the run knows only one) and
    // nothing at all has answered for a while; then every later step ends at once.
    std::set<std::string> hosts = {origin_of(endpoints_.cookie_url), origin_of(endpoints_.api_base)};
    for (const std::string& next : endpoints_.next_cookie_urls) hosts.insert(origin_of(next));
    if (!endpoints_.other_api_base.empty()) hosts.insert(origin_of(endpoints_.other_api_base));
    int requests = 0;
    for (const auto& [host, count] : swallowed_) requests += count;
    const bool both = swallowed_.size() >= 2 || (hosts.size() == 1 && requests >= 2);
    const auto heard = last_answer_ ? *last_answer_ : first_sent_.value_or(now);
    const bool quiet = now - heard >= dead_network_quiet_;
    if (both && quiet && stopped_.empty()) stopped_ = network_failure(response);
}

std::size_t YahooClient::fallback_allowance() const {
    const std::size_t cap = kFallbackPerOrdinary * (ordinary_expected_ + symbols_asked_) + kFallbackSlack;
    return fallback_sent_ >= cap ? 0 : cap - fallback_sent_;
}

std::vector<HttpResponse> YahooClient::send_once(const std::vector<std::string>& urls, bool trips,
                                                 std::optional<Route> route, std::chrono::milliseconds deadline,
                                                 bool* budget_stopped) {
    std::vector<HttpRequest> requests;
    requests.reserve(urls.size());
    for (const std::string& url : urls) requests.push_back(HttpRequest{url, headers_, deadline});
    // After the one renewal a 401 is the service refusing this route (or throttling): the rest
    // of the wave is not started. On a route, the first answer that counts against its budget
    // starts no more of the wave: those in flight finish, and the rest go in a wave of their
    // own once it is known whether the route is retired (so a failing route costs the same
    // however its answers happen to arrive).
    const bool renewed = session_renewed_;
    const StopWhen stop_when = [&](const HttpResponse& r) {
        const bool failing = route && route_failure(r);
        if (failing && budget_stopped) *budget_stopped = true;
        return (trips && rate_limited(r)) || (renewed && trips && r.received && r.status == 401) || failing;
    };
    if (!first_sent_) first_sent_ = ticks_();
    std::vector<HttpResponse> responses = transport_.get_all(requests, stop_when);
    for (std::size_t i = 0; i < responses.size(); ++i) {
        const HttpResponse& response = responses[i];
        if (!response.not_started) {
            ++requests_sent_;
            if (asking_fallback_) ++fallback_sent_;
        }
        if (trips && rate_limited(response)) stopped_ = too_many_requests_text();
        observe(urls[i], response);
    }
    return responses;
}

// The requests together; then each one whose host failed it, once more of the other host
// (same path, same crumb), unless the breaker has tripped meanwhile. `trips`: a 429 among them
// trips the breaker (the crumb's own is looked at by the session first). On a route, each
// symbol's last answer counts toward the route's budget; a wave stopped by the budget goes on
// where the other host answered, and is not started at all once the route is retired.
std::vector<HttpResponse> YahooClient::send(const std::vector<std::string>& urls, bool trips, std::optional<Route> route,
                                            const std::vector<int>& weights, std::chrono::milliseconds deadline) {
    std::vector<HttpResponse> responses(urls.size());
    std::vector<std::size_t> todo(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) todo[i] = i;
    while (!todo.empty()) {
        if (!stopped_.empty() || (route && dead_routes_.count(*route))) {
            for (const std::size_t i : todo) responses[i].not_started = true;
            break;
        }
        std::vector<std::string> wave;
        for (const std::size_t i : todo) wave.push_back(preferred(urls[i]));
        bool budget_stopped = false;
        std::vector<HttpResponse> got = send_once(wave, trips, route, deadline, &budget_stopped);
        std::vector<std::size_t> again;
        std::vector<std::string> elsewhere;
        for (std::size_t k = 0; k < wave.size(); ++k) {
            if (!host_failed(got[k])) continue;
            if (auto other = endpoints_.on_other_host(wave[k])) {
                again.push_back(k);
                elsewhere.push_back(std::move(*other));
            }
        }
        if (!again.empty() && stopped_.empty()) {
            // Another host's request stands in for one that failed: within the run's allowance.
            const bool was = asking_fallback_;
            asking_fallback_ = true;
            const std::size_t allowed = std::min(again.size(), fallback_allowance());
            again.resize(allowed);
            elsewhere.resize(allowed);
            std::vector<HttpResponse> second = send_once(elsewhere, trips, route, deadline);
            asking_fallback_ = was;
            for (std::size_t k = 0; k < again.size(); ++k) {
                if (!second[k].not_started) got[again[k]] = std::move(second[k]);
            }
        }
        std::vector<std::size_t> unsent;
        for (std::size_t k = 0; k < todo.size(); ++k) {
            const std::size_t i = todo[k];
            if (got[k].not_started && budget_stopped && stopped_.empty()) {
                unsent.push_back(i);
                continue;
            }
            if (route && route_failure(got[k])) {
                failures_in_a_row_[*route] += weights.empty() ? 1 : weights[i];
                if (failures_in_a_row_[*route] >= kRouteFailuresInARow && !dead_routes_.count(*route)) {
                    dead_routes_[*route] = market_texts::described(
                        market_texts::Failure::route_failed,
                        "the route answered HTTP " + std::to_string(got[k].status) + " to " +
                            std::to_string(kRouteFailuresInARow) + " symbols in a row; it is asked no more in this run");
                }
            } else if (route && got[k].received && got[k].status == 200) {
                failures_in_a_row_[*route] = 0;
            }
            responses[i] = std::move(got[k]);
        }
        if (unsent.size() == todo.size()) {
            for (const std::size_t i : unsent) responses[i].not_started = true;
            break;
        }
        todo = std::move(unsent);
    }
    return responses;
}

YahooClient::Outcome YahooClient::classify(const HttpResponse& response, Route route) {
    Outcome outcome;
    if (response.not_started) {
        const auto dead = dead_routes_.find(route);
        outcome.failure = !stopped_.empty()          ? stopped_
                          : dead != dead_routes_.end() ? dead->second
                          : !not_started_.empty()    ? not_started_
                                                     : too_many_requests_text();
    } else if (!response.received) {
        outcome.failure = network_failure(response);
    } else if (response.status == 429) {
        stopped_ = too_many_requests_text();
        outcome.failure = stopped_;
    } else if (is_consent_host(response.final_url)) {
        outcome.failure = consent_text(response.final_url);
    } else {
        outcome.answered = true;
        outcome.status = response.status;
        outcome.body = response.body;
    }
    return outcome;
}

std::vector<YahooClient::Outcome> YahooClient::fetch(const std::vector<UrlFor>& urls, Route route,
                                                     const std::vector<int>& weights) {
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
        if (auto dead = dead_routes_.find(route); dead != dead_routes_.end()) {
            fail_all(dead->second, pending);
            break;
        }
        try {
            open_session();
        } catch (const MarketError& e) {
            fail_all(e.what(), pending);
            break;
        }
        std::vector<std::string> built;
        std::vector<int> weighed;
        for (std::size_t i : pending) {
            built.push_back(urls[i](crumb_));
            weighed.push_back(weights.empty() ? 1 : weights[i]);
        }
        const std::string unauthorized_text = market_texts::described(
            market_texts::Failure::unauthorized, "the request answered HTTP 401 also after a new session");
        not_started_ = session_renewed_ ? unauthorized_text : std::string();
        const std::vector<HttpResponse> responses = send(built, true, route, weighed);
        std::vector<std::size_t> unauthorized;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            Outcome outcome = classify(responses[k], route);
            if (outcome.answered && outcome.status == 401) {
                unauthorized.push_back(pending[k]);
                outcome = Outcome{false, 0, {},
                                  market_texts::described(market_texts::Failure::unauthorized,
                                                          "the request answered " + status_text(outcome.body, 401))};
            }
            outcomes[pending[k]] = std::move(outcome);
        }
        pending.clear();
        if (unauthorized.empty() || !stopped_.empty()) continue;
        if (!session_renewed_) {
            // A stale cookie or crumb: forget both, open a new session, ask once more.
            session_renewed_ = true;
            session_open_ = false;
            crumb_.clear();
            transport_.clear_cookies();
            pending = unauthorized;
        } else {
            // One renewal, then this route is asked no more in the run: a 401 can be throttling.
            dead_routes_[route] = outcomes[unauthorized.front()].failure;
        }
    }
    not_started_.clear();
    return outcomes;
}

}  // namespace tarnivex
