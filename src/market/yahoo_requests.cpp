// The client's requests: the breaker, the other host, the one renewal, and descriptions that
// are safe to show.

#include <algorithm>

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

std::vector<HttpResponse> YahooClient::send_once(const std::vector<std::string>& urls, bool trips) {
    std::vector<HttpRequest> requests;
    requests.reserve(urls.size());
    for (const std::string& url : urls) requests.push_back(HttpRequest{url, headers_});
    // After the one renewal a 401 is the service refusing this route (or throttling): the rest
    // of the wave is not started.
    const bool renewed = session_renewed_;
    const StopWhen stop_when = [&](const HttpResponse& r) {
        return (trips && rate_limited(r)) || (renewed && trips && r.received && r.status == 401);
    };
    std::vector<HttpResponse> responses = transport_.get_all(requests, stop_when);
    for (const HttpResponse& response : responses) {
        if (!response.not_started) ++requests_sent_;
        if (trips && rate_limited(response)) stopped_ = too_many_requests_text();
    }
    return responses;
}

// The requests together; then each one whose host failed it, once more of the other host
// (same path, same crumb), unless the breaker has tripped meanwhile. `trips`: a 429 among them
// trips the breaker (the crumb's own is looked at by the session first).
std::vector<HttpResponse> YahooClient::send(const std::vector<std::string>& urls, bool trips) {
    std::vector<HttpResponse> responses = send_once(urls, trips);
    // A network that swallows what it is sent (every request of the wave waited out, none
    // answered) swallows the other host's requests and the next sources' too: the run stops
    // after one wait, so a step ends within one request's deadline, not one per host and source.
    const bool swallowed = !responses.empty() && std::all_of(responses.begin(), responses.end(), [](const HttpResponse& r) {
        return !r.not_started && !r.received && r.failure == NetworkFailure::timed_out;
    });
    if (swallowed) {
        stopped_ = network_failure(responses.front());
        return responses;
    }
    std::vector<std::size_t> again;
    std::vector<std::string> elsewhere;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (!host_failed(responses[i])) continue;
        if (auto other = endpoints_.on_other_host(urls[i])) {
            again.push_back(i);
            elsewhere.push_back(std::move(*other));
        }
    }
    if (again.empty() || !stopped_.empty()) return responses;
    std::vector<HttpResponse> second = send_once(elsewhere, trips);
    for (std::size_t k = 0; k < again.size(); ++k) responses[again[k]] = std::move(second[k]);
    return responses;
}

YahooClient::Outcome YahooClient::classify(const HttpResponse& response) {
    Outcome outcome;
    if (response.not_started) {
        outcome.failure = !stopped_.empty() ? stopped_ : !not_started_.empty() ? not_started_ : too_many_requests_text();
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

std::vector<YahooClient::Outcome> YahooClient::fetch(const std::vector<UrlFor>& urls, Route route) {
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
        for (std::size_t i : pending) built.push_back(urls[i](crumb_));
        const std::string unauthorized_text = market_texts::described(
            market_texts::Failure::unauthorized, "the request answered HTTP 401 also after a new session");
        not_started_ = session_renewed_ ? unauthorized_text : std::string();
        const std::vector<HttpResponse> responses = send(built);
        std::vector<std::size_t> unauthorized;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            Outcome outcome = classify(responses[k]);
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
