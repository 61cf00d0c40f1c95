// The client's requests: the breaker, the other host, the one renewal, and descriptions that
// are safe to show.

#include <algorithm>
#include <cstdio>

#include "common/error.hpp"
#include "market/client_failure.hpp"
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
// An answer over its size cap is the answer's fault, not the host's: one failed request.
bool host_failed(const HttpResponse& response) {
    if (response.not_started || response.failure == NetworkFailure::too_large) return false;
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

// An answer that counts against its route: the route refusing or failing, or an answer too large
// to read. A "not found" is the service's answer about the symbol asked, never the route's fault.
bool route_failure(const HttpResponse& r) {
    if (!r.received) return r.failure == NetworkFailure::too_large;
    if (r.status == 404 && says_not_found(r.status, r.body)) return false;
    return r.status == 403 || r.status == 404 || (r.status >= 500 && r.status <= 599);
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
std::string YahooClient::shown(std::string_view text) const {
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
ClientFailure YahooClient::network_failure(const HttpResponse& response) const {
    using market_texts::Failure;
    const std::string detail = "the request failed (" + shown(response.error) + ")";
    switch (response.failure) {
        case NetworkFailure::name_not_resolved: return client_failure(Failure::name_blocked, detail);
        case NetworkFailure::tls: return client_failure(Failure::tls_failed, detail);
        case NetworkFailure::too_large: return client_failure(Failure::unreadable, detail);
        case NetworkFailure::certificate_date: {
            // The service's certificates are valid now; by this computer's clock they are not.
            const DateTime clock = from_unix_seconds(now_(), 0);
            char reads[64];
            std::snprintf(reads, sizeof reads, "%04d-%02d-%02d %02d:%02d UTC", clock.year, clock.month, clock.day,
                          clock.hour, clock.minute);
            return client_failure(Failure::clock_wrong,
                                  "the certificate is not yet valid or has expired by this computer's clock, "
                                  "which reads " + std::string(reads) + "; " + detail);
        }
        default: return client_failure(Failure::unreachable, detail);
    }
}

// "HTTP 503", with the service's own description when its body carries one.
std::string YahooClient::status_text(const std::string& body, long status) const {
    std::string text = "HTTP " + std::to_string(status);
    if (auto description = service_error_description(body)) text += " (" + shown(*description) + ")";
    return text;
}

// An answer with a status other than 200 from a data route.
ClientFailure YahooClient::answered_failure(const Outcome& outcome, const std::string& what) const {
    return client_failure(market_texts::Failure::route_failed, what + " answered " + status_text(outcome.body, outcome.status));
}

ClientFailure YahooClient::consent_failure(const std::string& url) const {
    return client_failure(market_texts::Failure::consent,
                          "consent required (the service redirected to its consent page " + shown(host_of(url)) + ")");
}

// Why a request of the route was not started: the run's stop, the route's retirement, the
// renewal refused, or else the breaker.
ClientFailure YahooClient::not_started_failure(Route route) const {
    if (judgment_.stopped()) return judgment_.stop_reason();
    if (const ClientFailure* retired = judgment_.retirement(route)) return *retired;
    if (!not_started_.empty()) return not_started_;
    return {FailureKind::too_many_requests, too_many_requests_text()};
}

std::string YahooClient::preferred(const std::string& url) const {
    const bool first = !endpoints_.api_base.empty() && url.rfind(endpoints_.api_base, 0) == 0;
    const std::string& mine = first ? endpoints_.api_base : endpoints_.other_api_base;
    const std::string& theirs = first ? endpoints_.other_api_base : endpoints_.api_base;
    if (!judgment_.demoted(mine) || judgment_.demoted(theirs)) return url;
    auto other = endpoints_.on_other_host(url);
    return other ? *other : url;
}

std::vector<HttpResponse> YahooClient::send_once(const std::vector<std::string>& urls, bool trips,
                                                 std::optional<Route> route, std::chrono::milliseconds deadline,
                                                 bool* held) {
    std::vector<HttpRequest> requests;
    requests.reserve(urls.size());
    for (const std::string& url : urls) requests.push_back(HttpRequest{url, headers_, deadline});
    // After the one renewal a 401 is the service refusing this route (or throttling): the rest
    // of the wave is not started. On a route, the first answer that counts against it starts no
    // more of the wave: those in flight finish, and the rest go in a wave of their own once it is
    // known whether the route is retired (so a failing route costs the same however its answers
    // happen to arrive). A request its host swallowed holds the rest of the wave too: they go to
    // the other host at once, not one deadline after another to the silent one.
    const bool renewed = session_renewed_;
    const bool own_deadline = deadline.count() > 0;
    const StopWhen stop_when = [&](const HttpResponse& r) {
        const bool failing = route && route_failure(r);
        const bool silent = !own_deadline && swallowed(r) && !endpoints_.other_api_base.empty();
        if ((failing || silent) && held) *held = true;
        return (trips && rate_limited(r)) || (renewed && trips && r.received && r.status == 401) || failing || silent;
    };
    judgment_.sending();
    std::vector<HttpResponse> responses = transport_.get_all(requests, stop_when);
    for (std::size_t i = 0; i < responses.size(); ++i) {
        const HttpResponse& response = responses[i];
        if (!response.not_started) {
            ++requests_sent_;
            if (asking_fallback_) judgment_.fallback_sent();
        }
        if (trips && rate_limited(response)) judgment_.stop({FailureKind::too_many_requests, too_many_requests_text()});
        judgment_.observe(urls[i], response, own_deadline);
    }
    return responses;
}

// The requests together; then each one whose host failed it, once more of the other host
// (same path, same crumb), unless the breaker has tripped meanwhile. `trips`: a 429 among them
// trips the breaker (the crumb's own is looked at by the session first). On a route, each
// request's last answer counts once toward the route's failures in a row; a wave held by a
// failure or a silence goes on where the other host answered, and is not started at all once
// the route is retired. The network is judged dead only once the other host has been asked.
std::vector<HttpResponse> YahooClient::send(const std::vector<std::string>& urls, bool trips, std::optional<Route> route,
                                            std::chrono::milliseconds deadline) {
    std::vector<HttpResponse> responses(urls.size());
    std::vector<std::size_t> todo(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) todo[i] = i;
    while (!todo.empty()) {
        if (judgment_.stopped() || (route && judgment_.retired(*route))) {
            for (const std::size_t i : todo) responses[i].not_started = true;
            break;
        }
        std::vector<std::string> wave;
        for (const std::size_t i : todo) wave.push_back(preferred(urls[i]));
        bool held = false;
        std::vector<HttpResponse> got = send_once(wave, trips, route, deadline, &held);
        std::vector<std::size_t> again;
        std::vector<std::string> elsewhere;
        for (std::size_t k = 0; k < wave.size(); ++k) {
            if (!host_failed(got[k])) continue;
            if (auto other = endpoints_.on_other_host(wave[k])) {
                again.push_back(k);
                elsewhere.push_back(std::move(*other));
            }
        }
        if (!again.empty() && !judgment_.stopped()) {
            // Another host's request stands in for one that failed: within the run's allowance.
            const bool was = asking_fallback_;
            asking_fallback_ = true;
            const std::size_t allowed = std::min(again.size(), judgment_.fallback_allowance());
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
            if (got[k].not_started && held && !judgment_.stopped()) {
                unsent.push_back(i);
                continue;
            }
            if (route && route_failure(got[k])) {
                const std::string status = got[k].received ? "HTTP " + std::to_string(got[k].status) : "an answer too large";
                judgment_.count_failure(*route, client_failure(market_texts::Failure::route_failed,
                                                               "the route answered " + status + " to " +
                                                                   std::to_string(kRouteFailuresInARow) +
                                                                   " requests in a row; it is asked no more in this run"));
            } else if (route && got[k].received && got[k].status == 200) {
                judgment_.count_answer(*route);
            }
            // A request lost on every host it could be asked of: now the network may be judged.
            if (swallowed(got[k]) && deadline.count() == 0 && judgment_.network_dead()) judgment_.stop(network_failure(got[k]));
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

YahooClient::Outcome YahooClient::classify(HttpResponse&& response, Route route) {
    Outcome outcome;
    if (response.not_started) {
        outcome.failure = not_started_failure(route);
    } else if (!response.received) {
        outcome.failure = network_failure(response);
    } else if (response.status == 429) {
        judgment_.stop({FailureKind::too_many_requests, too_many_requests_text()});
        outcome.failure = judgment_.stop_reason();
    } else if (is_consent_host(response.final_url)) {
        outcome.failure = consent_failure(response.final_url);
    } else {
        outcome.answered = true;
        outcome.status = response.status;
        outcome.body = std::move(response.body);  // read once where it is used, never copied
    }
    return outcome;
}

// The requests a part at a time (kAnswersAtOnce), each part's outcomes handed over before the
// next part is asked, so the bodies held at once are a part's, not the wave's.
void YahooClient::fetch(const std::vector<UrlFor>& urls, Route route, const Consume& consume) {
    for (std::size_t from = 0; from < urls.size(); from += kAnswersAtOnce) {
        const std::size_t to = std::min(urls.size(), from + kAnswersAtOnce);
        const std::vector<UrlFor> part(urls.begin() + static_cast<std::ptrdiff_t>(from),
                                       urls.begin() + static_cast<std::ptrdiff_t>(to));
        std::vector<Outcome> outcomes = fetch_part(part, route);
        for (std::size_t k = 0; k < outcomes.size(); ++k) {
            consume(from + k, outcomes[k]);
            outcomes[k] = Outcome{};
        }
    }
}

std::vector<YahooClient::Outcome> YahooClient::fetch_part(const std::vector<UrlFor>& urls, Route route) {
    std::vector<Outcome> outcomes(urls.size());
    auto fail_all = [&](const ClientFailure& why, const std::vector<std::size_t>& which) {
        for (std::size_t i : which) outcomes[i] = Outcome{false, 0, {}, why};
    };
    std::vector<std::size_t> pending(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) pending[i] = i;

    // At most two rounds: the second only after a 401 renewed the session, once per run.
    for (int round = 0; round < 2 && !pending.empty(); ++round) {
        if (judgment_.stopped()) {
            fail_all(judgment_.stop_reason(), pending);
            break;
        }
        if (const ClientFailure* retired = judgment_.retirement(route)) {
            fail_all(*retired, pending);
            break;
        }
        try {
            open_session();
        } catch (const MarketError& e) {
            fail_all(ClientFailure{e.kind(), e.what()}, pending);
            break;
        }
        std::vector<std::string> built;
        for (std::size_t i : pending) built.push_back(urls[i](crumb_));
        not_started_ = session_renewed_ ? client_failure(market_texts::Failure::unauthorized,
                                                         "the request answered HTTP 401 also after a new session")
                                        : ClientFailure{};
        std::vector<HttpResponse> responses = send(built, true, route);
        std::vector<std::size_t> unauthorized;
        for (std::size_t k = 0; k < pending.size(); ++k) {
            Outcome outcome = classify(std::move(responses[k]), route);
            if (outcome.answered && outcome.status == 401) {
                unauthorized.push_back(pending[k]);
                outcome = Outcome{false, 0, {},
                                  client_failure(market_texts::Failure::unauthorized,
                                                 "the request answered " + status_text(outcome.body, 401))};
            }
            outcomes[pending[k]] = std::move(outcome);
        }
        pending.clear();
        if (unauthorized.empty() || judgment_.stopped()) continue;
        if (!session_renewed_) {
            // A stale cookie or crumb: forget both, open a new session, ask once more.
            session_renewed_ = true;
            session_open_ = false;
            crumb_.clear();
            transport_.clear_cookies();
            pending = unauthorized;
        } else {
            // One renewal, then this route is asked no more in the run: a 401 can be throttling.
            judgment_.retire(route, outcomes[unauthorized.front()].failure);
        }
    }
    not_started_ = ClientFailure{};
    return outcomes;
}

}  // namespace tarnivex
