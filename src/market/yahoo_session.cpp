// The client's session: the cookie from the first cookie host that can be reached, then the
// crumb as the first identity the service answers.
#include <algorithm>
#include <cctype>

#include "common/error.hpp"
#include "market/browser_identity.hpp"
#include "market/client_failure.hpp"
#include "market/yahoo_client.hpp"
#include "market/yahoo_parse.hpp"
#include "market/yahoo_requests.hpp"

namespace tarnivex {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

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

void YahooClient::stop(ClientFailure why) {
    judgment_.stop(std::move(why));
    raise(judgment_.stop_reason());
}

void YahooClient::use_identity(std::size_t index) {
    identity_ = index;
    // All headers of one browser; only the User-Agent differs between the identities.
    headers_ = {{"User-Agent", identities_[identity_]},
                {"Accept", kBrowserAccept},
                {"Accept-Language", kBrowserAcceptLanguage}};
}

// A session that cannot be opened stops the run's requests: each would fail the same way.
void YahooClient::open_session() {
    if (session_open_) return;
    if (judgment_.stopped()) raise(judgment_.stop_reason());
    // The session an earlier run kept asks nothing; a 401 on it renews it as any other.
    if (use_kept_session()) {
        session_open_ = true;
        return;
    }
    if (!session_renewed_) judgment_.expect_ordinary(2);  // the ordinary run's cookie and crumb
    take_cookie();
    take_crumb();
    session_open_ = true;
    session_obtained_ = true;
    session_obtained_at_ = now_();
}

namespace {

// Whether an answer of a cookie host sets the session's cookie.
bool sets_session_cookie(const HttpResponse& answer) {
    for (const auto& [name, value] : answer.headers) {
        if (same_name(name, "Set-Cookie") && value.rfind("A3=", 0) == 0) return true;
    }
    return false;
}

}  // namespace

// The cookie from the first cookie host that gives it: a host that cannot be reached (its name
// blocked, refused, reset, TLS refused, nothing answering within the cookie host's own shorter
// deadline), fails in itself (5xx) or answers without the cookie leaves it to the next.
// `asked_before`: a new identity asks the host that gave the cookie before, once.
void YahooClient::take_cookie(bool asked_before) {
    std::vector<std::string> urls = {endpoints_.cookie_url};
    urls.insert(urls.end(), endpoints_.next_cookie_urls.begin(), endpoints_.next_cookie_urls.end());
    if (asked_before && !cookie_host_.empty()) urls = {cookie_host_};
    // Each host within its own short deadline; when every one of them timed out, the first
    // once more within the transport's whole deadline: a network slow on every answer is not
    // a black hole, and a black hole then costs one full wait more, not the run.
    std::vector<std::pair<std::string, std::chrono::milliseconds>> asks;
    for (const std::string& url : urls) asks.emplace_back(url, cookie_deadline_);
    std::vector<std::string> unresolved;
    ClientFailure last_failure;
    std::string answered_without;
    bool every_one_timed_out = true;
    for (std::size_t i = 0; i < asks.size(); ++i) {
        const std::string url = asks[i].first;
        const HttpResponse cookie = send({url}, true, std::nullopt, asks[i].second).front();
        if (judgment_.stopped()) stop(judgment_.stop_reason());
        if (!cookie.received) {
            if (cookie.failure == NetworkFailure::name_not_resolved) unresolved.push_back(host_of(url));
            last_failure = network_failure(cookie);
            every_one_timed_out = every_one_timed_out && cookie.failure == NetworkFailure::timed_out;
            if (every_one_timed_out && i + 1 == urls.size()) asks.emplace_back(urls.front(), std::chrono::milliseconds{0});
            continue;
        }
        every_one_timed_out = false;
        if (is_consent_host(cookie.final_url)) stop(consent_failure(cookie.final_url));
        if (cookie.status == 429) stop({FailureKind::too_many_requests, too_many_requests_text()});
        if (!sets_session_cookie(cookie)) {
            last_failure = client_failure(
                market_texts::Failure::no_session,
                host_of(url) + " answered " + status_text(cookie.body, cookie.status) + " without the session cookie");
            // A host that answered, if not in itself failing, may have kept a cookie the request
            // already carried: the crumb tells, should no other host set one.
            if (cookie.status < 500 && answered_without.empty()) answered_without = url;
            continue;
        }
        std::size_t kept = 0;  // a flood of cookies is not all kept: masking costs each one
        session_cookies_.clear();
        for (const auto& [name, value] : cookie.headers) {
            if (!same_name(name, "Set-Cookie") || kept >= kMaxSecrets) continue;
            ++kept;
            const std::size_t eq = value.find('=');
            const std::size_t end = value.find(';');
            if (eq != std::string::npos && (end == std::string::npos || eq < end)) {
                secrets_.push_back(value.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1));
                // The session's cookies as the next run sends them back (its store drops a
                // name or value that no Cookie header may carry).
                session_cookies_.emplace_back(value.substr(0, eq), secrets_.back());
            }
        }
        cookie_host_ = url;
        return;
    }
    if (!answered_without.empty()) {
        cookie_host_ = answered_without;
        return;
    }
    if (unresolved.empty()) stop(last_failure);
    std::string names;
    for (const std::string& host : unresolved) names += (names.empty() ? "" : ", ") + host;
    stop(client_failure(market_texts::Failure::name_blocked,
                                 (unresolved.size() == 1 ? "the name " + names + " does not resolve"
                                                         : "the names " + names + " do not resolve") +
                                     "; no cookie host could be reached"));
}

void YahooClient::take_crumb() {
    for (;;) {
        ++crumb_requests_;
        // A 429 here is looked at below: the next identity may be answered.
        const HttpResponse crumb = send({endpoints_.crumb_url}, false).front();
        if (!crumb.received) stop(network_failure(crumb));
        if (is_consent_host(crumb.final_url)) stop(consent_failure(crumb.final_url));
        const CrumbAnswer answer = check_crumb(crumb.body);
        if (crumb.status == 429 || answer == CrumbAnswer::too_many_requests) {
            if (identity_ + 1 < identities_.size() && crumb_requests_ < kMaxCrumbRequests) {
                pause_(kIdentityPause);
                use_identity(identity_ + 1);
                // The cookie was given to the identity refused: the new one asks its own, of the
                // host that gave it, so that cookie, crumb and data all speak as one browser.
                transport_.clear_cookies();
                take_cookie(true);
                continue;
            }
            if (identities_.size() < 2) stop({FailureKind::too_many_requests, too_many_requests_text()});
            stop(client_failure(
                market_texts::Failure::identity_refused,
                "the crumb request answered Too Many Requests (HTTP " + std::to_string(crumb.status) + ") to " +
                    std::to_string(identity_ + 1) + " identities; no more requests are sent in this run"));
        }
        if (crumb.status != 200) {
            stop(client_failure(market_texts::Failure::no_session,
                                "the crumb request answered " + status_text(crumb.body, crumb.status)));
        }
        if (answer != CrumbAnswer::valid) {
            stop(client_failure(market_texts::Failure::no_session, "the crumb answer is not a crumb"));
        }
        crumb_ = crumb.body;
        // The crumb first: a flood of cookies never pushes it out.
        secrets_.insert(secrets_.begin(), {crumb_, url_encode(crumb_)});
        return;
    }
}

}  // namespace tarnivex
