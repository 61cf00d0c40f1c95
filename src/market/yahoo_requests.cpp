// The client's requests: the session, the breaker, the other host, and descriptions that
// are safe to show.
#include <algorithm>
#include <cctype>

#include "common/error.hpp"
#include "market/yahoo_client.hpp"
#include "market/yahoo_parse.hpp"

namespace tarnivex {

namespace {

constexpr std::size_t kDescriptionBytes = 200;  // of the service's own text, in a description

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

// The rate limit: the run's breaker trips on it, inside a wave of requests too.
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

// Every occurrence of a secret of four or more characters, the longest first where several
// start at one place, becomes "(hidden)"; the text is read once, so a secret found inside
// "(hidden)" itself changes nothing.
std::string YahooClient::hidden(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t longest = 0;
        for (const std::string& secret : secrets_) {
            if (secret.size() >= 4 && secret.size() > longest && text.compare(at, secret.size(), secret) == 0) {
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
    return out;
}

// A text of the service's, safe to show: its secrets masked first, then cut to a readable
// length at a character boundary (a cut first could leave part of a secret showing).
std::string YahooClient::described(std::string_view text) const {
    return cut_at_character(hidden(text), kDescriptionBytes);
}

// "HTTP 503", with the service's own description when its body carries one.
std::string YahooClient::status_text(const std::string& body, long status) const {
    std::string text = "HTTP " + std::to_string(status);
    if (auto description = service_error_description(body)) text += " (" + described(*description) + ")";
    return text;
}

std::vector<HttpResponse> YahooClient::send_once(const std::vector<std::string>& urls) {
    std::vector<HttpRequest> requests;
    requests.reserve(urls.size());
    for (const std::string& url : urls) requests.push_back(HttpRequest{url, headers_});
    std::vector<HttpResponse> responses = transport_.get_all(requests, rate_limited);
    for (const HttpResponse& response : responses) {
        if (!response.not_started) ++requests_sent_;
        if (rate_limited(response)) stopped_ = kTooManyRequests;
    }
    return responses;
}

// The requests together; then each one whose host failed it, once more of the other host
// (same path, same crumb), unless the breaker has tripped meanwhile.
std::vector<HttpResponse> YahooClient::send(const std::vector<std::string>& urls) {
    std::vector<HttpResponse> responses = send_once(urls);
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
    std::vector<HttpResponse> second = send_once(elsewhere);
    for (std::size_t k = 0; k < again.size(); ++k) responses[again[k]] = std::move(second[k]);
    return responses;
}

void YahooClient::open_session() {
    if (session_open_) return;
    if (!stopped_.empty()) throw MarketError(stopped_);
    // A session that cannot be opened stops the run's requests: each would fail the same way.
    auto fail = [this](const std::string& why) {
        stopped_ = kPrefix + why;
        throw MarketError(stopped_);
    };
    const HttpResponse cookie = send({endpoints_.cookie_url}).front();
    if (!cookie.received) fail("the request failed (" + hidden(cookie.error) + ")");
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
    if (!crumb.received) fail("the request failed (" + hidden(crumb.error) + ")");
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
    if (response.not_started) {
        outcome.failure = stopped_.empty() ? kTooManyRequests : stopped_;
    } else if (!response.received) {
        outcome.failure = kPrefix + std::string("the request failed (") + hidden(response.error) + ")";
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
                outcome = Outcome{false, 0, {}, kPrefix + std::string("unauthorized: ") + status_text(outcome.body, 401)};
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

}  // namespace tarnivex
