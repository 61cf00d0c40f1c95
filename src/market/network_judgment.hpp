#pragma once
// What a run has learnt of the network and the service's routes, judged answer by answer for
// what each one speaks of: a route's failure about that route, a silence about its host, the
// quiet about the whole network. The client asks it where to send a request, whether a route is
// still in service and whether the run must stop; it keeps no session and no record.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "common/failure_kind.hpp"
#include "market/http_transport.hpp"

namespace tarnivex {

// A failure of the client as it travels: its kind decides, its text is the detail a person reads.
struct ClientFailure {
    FailureKind kind = FailureKind::other;
    std::string text;
    bool empty() const { return text.empty(); }
};

// The service's data routes, each judged on its own.
enum class Route { quote, summary, chart };

// A route that fails this many requests in a row (403, 404 of the route, 5xx after the other
// host, an answer over its size cap) is asked no more in the run: its next source stands in.
inline constexpr int kRouteFailuresInARow = 3;
// The requests a run sends beyond its ordinary ones (the other host, the next source, the
// history by period) are at most this many times the ordinary ones, plus kFallbackSlack. The
// run learns its symbols sheet by sheet, so each symbol asked counts as one ordinary request
// besides (what asking it alone would cost): a batch route down still prices every row, a
// route failing every other symbol on both hosts does not multiply the run.
inline constexpr std::size_t kFallbackPerOrdinary = 2;
inline constexpr std::size_t kFallbackSlack = 10;

class NetworkJudgment {
public:
    using Ticks = std::function<std::chrono::steady_clock::time_point()>;

    // `api_base`, `other_api_base`: the two API hosts (the second empty when there is none);
    // `hosts`: how many distinct hosts the run knows (cookie hosts included), for the rule of one.
    NetworkJudgment(std::string api_base, std::string other_api_base, std::size_t hosts);

    void set_ticks(Ticks ticks) { ticks_ = std::move(ticks); }
    // How long nothing must have answered before swallowing hosts stop the run.
    void set_quiet(std::chrono::milliseconds quiet) { quiet_ = quiet; }
    std::chrono::milliseconds quiet() const { return quiet_; }

    // The run's stop: once given, every later request fails with it. The first reason holds.
    bool stopped() const { return !stop_.empty(); }
    const ClientFailure& stop_reason() const { return stop_; }
    void stop(ClientFailure why);

    // A route asked no more in this run, with what every later request of it is told.
    bool retired(Route route) const { return retired_.count(route) > 0; }
    const ClientFailure* retirement(Route route) const;
    void retire(Route route, ClientFailure why);
    // One failed request of the route (whatever the number of symbols it asked for): true when
    // this one retires it (`why` is then what it is retired with).
    bool count_failure(Route route, const ClientFailure& why);
    // A request the route answered: the failures in a row start again.
    void count_answer(Route route) { in_a_row_[route] = 0; }
    int failures_in_a_row(Route route) const;

    // Requests are being handed to the transport (the run's first instant, for a run that has
    // never been answered).
    void sending();
    // What one finished request says of its host. `own_deadline`: it had a deadline shorter
    // than the transport's (a cookie host's), so its silence speaks of nothing but that host's
    // patience and is not counted as a swallowed request.
    void observe(const std::string& url, const HttpResponse& response, bool own_deadline = false);
    // Whether an API base is asked last (it swallowed a request or failed in itself).
    bool demoted(const std::string& base) const { return demoted_.count(base) > 0; }
    // Whether the network is dead: two hosts have each swallowed a request (or the one host
    // twice, where the run knows only one), and nothing has answered for the quiet, counted from
    // the last answer of any host (from the run's first request while none has come yet).
    bool network_dead() const;
    std::size_t hosts_swallowing() const { return swallowed_.size(); }

    // The fallback allowance: the ordinary requests the run would have sent so far, the
    // distinct symbols it asked, and the requests that stood in for others.
    void expect_ordinary(std::size_t requests) { ordinary_ += requests; }
    void symbols_asked(std::size_t symbols) { symbols_ += symbols; }
    void fallback_sent() { ++fallback_; }
    std::size_t fallback_allowance() const;

private:
    std::string api_base_;
    std::string other_api_base_;
    std::size_t hosts_;
    Ticks ticks_;
    std::chrono::milliseconds quiet_{20'000};
    ClientFailure stop_;
    std::map<Route, ClientFailure> retired_;
    std::map<Route, int> in_a_row_;
    std::set<std::string> demoted_;
    std::map<std::string, int> swallowed_;  // per host: requests no answer began for
    std::optional<std::chrono::steady_clock::time_point> last_answer_;
    std::optional<std::chrono::steady_clock::time_point> first_sent_;
    std::size_t ordinary_ = 0;
    std::size_t symbols_ = 0;
    std::size_t fallback_ = 0;
};

// The scheme, host and port of a URL ("https://query1.finance.yahoo.com"): one host as the
// network sees it.
std::string origin_of(const std::string& url);

// A request no answer began for within its deadline: the network swallowed it.
inline bool swallowed(const HttpResponse& r) {
    return !r.not_started && !r.received && r.failure == NetworkFailure::timed_out;
}

}  // namespace tarnivex
