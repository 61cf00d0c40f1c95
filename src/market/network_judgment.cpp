/*
 * Holds what a run has learnt of the network. Per-route failures in a row retire a route at the
 * third, and API bases whose request was swallowed or answered 5xx are demoted. Swallowed requests
 * are counted per origin, and with the time since the last answer they decide whether the network
 * is dead. The client calls sending() as requests go out and observe() after each finishes; the
 * fallback counters bound the extra requests.
 */
#include "market/network_judgment.hpp"

namespace tarnivex {

std::string origin_of(const std::string& url) {
    const std::size_t start = url.find("://");
    if (start == std::string::npos) return url;
    const std::size_t end = url.find_first_of("/?#", start + 3);
    return url.substr(0, end);
}

NetworkJudgment::NetworkJudgment(std::string api_base, std::string other_api_base, std::size_t hosts)
    : api_base_(std::move(api_base)),
      other_api_base_(std::move(other_api_base)),
      hosts_(hosts),
      ticks_([] { return std::chrono::steady_clock::now(); }) {}

// The first reason holds: later calls are ignored, though a reason with empty text leaves the run
// unstopped.
void NetworkJudgment::stop(ClientFailure why) {
    if (stop_.empty()) stop_ = std::move(why);
}

const ClientFailure* NetworkJudgment::retirement(Route route) const {
    auto it = retired_.find(route);
    return it == retired_.end() ? nullptr : &it->second;
}

void NetworkJudgment::retire(Route route, ClientFailure why) { retired_.emplace(route, std::move(why)); }

// A retired route is not counted again. Failures one and two return false; the third retires the
// route with this `why` and returns true.
bool NetworkJudgment::count_failure(Route route, const ClientFailure& why) {
    if (retired(route)) return false;
    if (++in_a_row_[route] < kRouteFailuresInARow) return false;
    retire(route, why);
    return true;
}

int NetworkJudgment::failures_in_a_row(Route route) const {
    auto it = in_a_row_.find(route);
    return it == in_a_row_.end() ? 0 : it->second;
}

void NetworkJudgment::sending() {
    if (!first_sent_) first_sent_ = ticks_();
}

void NetworkJudgment::observe(const std::string& url, const HttpResponse& response, bool own_deadline) {
    if (response.not_started) return;
    if (response.received) last_answer_ = ticks_();
    // A timeout under the request's own shorter deadline neither demotes nor counts as swallowed.
    const bool silent = swallowed(response) && !own_deadline;
    // A host that swallowed a request or failed in itself is asked last for the rest of the run.
    if (silent || (response.received && response.status >= 500 && response.status <= 599)) {
        for (const std::string* base : {&api_base_, &other_api_base_}) {
            if (!base->empty() && url.rfind(*base, 0) == 0) demoted_.insert(*base);
        }
    }
    if (silent) ++swallowed_[origin_of(url)];
}

bool NetworkJudgment::network_dead() const {
    int requests = 0;
    for (const auto& [host, count] : swallowed_) requests += count;
    // Either two origins each swallowed something, or, with one known host, two requests were
    // swallowed there.
    const bool both = swallowed_.size() >= 2 || (hosts_ == 1 && requests >= 2);
    if (!both) return false;
    const auto now = ticks_();
    const auto heard = last_answer_ ? *last_answer_ : first_sent_.value_or(now);
    return now - heard >= quiet_;
}

std::size_t NetworkJudgment::fallback_allowance() const {
    // With 5 ordinary requests and 3 symbols the cap is 2*8+10 = 26. After 20 fallbacks, 6 remain;
    // at or past the cap this returns 0 rather than wrapping below zero.
    const std::size_t cap = kFallbackPerOrdinary * (ordinary_ + symbols_) + kFallbackSlack;
    return fallback_ >= cap ? 0 : cap - fallback_;
}

}  // namespace tarnivex
