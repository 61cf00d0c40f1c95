// The run's judgment of the network over a fake clock: what each answer is charged to, and when
// the run stops for a dead network.
#include <gtest/gtest.h>

#include "market/network_judgment.hpp"

namespace tarnivex {
namespace {

using std::chrono::seconds;
using Instant = std::chrono::steady_clock::time_point;

const std::string kQ1 = "https://query1.finance.yahoo.com", kQ2 = "https://query2.finance.yahoo.com";
const std::string kCookie = "https://fc.yahoo.com/";

HttpResponse answered(long status) {
    HttpResponse r;
    r.received = true;
    r.status = status;
    return r;
}

HttpResponse failed(NetworkFailure kind) {
    HttpResponse r;
    r.failure = kind;
    return r;
}

struct Fixture {
    Instant now{};
    NetworkJudgment judgment{kQ1, kQ2, 4};
    Fixture() {
        judgment.set_ticks([this] { return now; });
        judgment.set_quiet(seconds(20));
    }
};

// Three failed requests in a row retire a route, whatever their number of symbols; an answer
// between them starts the count again.
TEST(NetworkJudgment, ARouteIsRetiredAfterThreeFailuresInARow) {
    struct Case { const char* name; const char* answers; bool retired; };
    const Case cases[] = {
        {"two failures", "ff", false},
        {"three failures", "fff", true},
        {"an answer between", "ffaff", false},
        {"an answer, then three", "ffafff", true},
    };
    for (const Case& c : cases) {
        Fixture f;
        for (const char* a = c.answers; *a; ++a) {
            if (*a == 'f') f.judgment.count_failure(Route::summary, {FailureKind::server_error, "503"});
            else f.judgment.count_answer(Route::summary);
        }
        EXPECT_EQ(f.judgment.retired(Route::summary), c.retired) << c.name;
        EXPECT_FALSE(f.judgment.retired(Route::quote)) << c.name << ": each route on its own";
        if (c.retired) {
            EXPECT_EQ(f.judgment.retirement(Route::summary)->kind, FailureKind::server_error) << c.name;
        }
    }
}

// Twice the ordinary requests plus ten, the symbols asked counting as ordinary ones.
TEST(NetworkJudgment, TheFallbackAllowanceIsTwiceTheOrdinaryPlusTen) {
    Fixture f;
    EXPECT_EQ(f.judgment.fallback_allowance(), 10u);
    f.judgment.expect_ordinary(3);
    f.judgment.symbols_asked(50);
    EXPECT_EQ(f.judgment.fallback_allowance(), 2u * 53u + 10u);
    for (int i = 0; i < 116; ++i) f.judgment.fallback_sent();
    EXPECT_EQ(f.judgment.fallback_allowance(), 0u);
    f.judgment.fallback_sent();
    EXPECT_EQ(f.judgment.fallback_allowance(), 0u) << "never below nothing";
}

// The quiet is counted from the last answer of any host; before the first answer, from the
// run's first request.
TEST(NetworkJudgment, TheQuietCountsFromTheLastAnswer) {
    struct Case { const char* name; int answered_at; int judged_at; bool dead; };
    const Case cases[] = {
        {"an answer 15 s before", 10, 25, false},
        {"an answer 20 s before", 10, 30, true},
        {"nothing answered, the first request 25 s before", -1, 25, true},
        {"nothing answered, the first request 15 s before", -1, 15, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.judgment.sending();
        if (c.answered_at >= 0) {
            f.now = Instant{} + seconds(c.answered_at);
            f.judgment.observe(kCookie, answered(200));
        }
        f.now = Instant{} + seconds(c.judged_at);
        f.judgment.observe(kQ1 + "/v7/finance/quote", failed(NetworkFailure::timed_out));
        f.judgment.observe(kQ2 + "/v7/finance/quote", failed(NetworkFailure::timed_out));
        EXPECT_EQ(f.judgment.network_dead(), c.dead) << c.name;
    }
}

// What a request is charged with: only a silence under the whole deadline counts as a swallowing
// host; a cookie host's own short deadline says nothing of the others. A host failing in itself or
// silent is asked last; a refusal, an answer too large or a not-found is no fault of the host.
TEST(NetworkJudgment, EachAnswerIsChargedToWhatItSpeaksOf) {
    struct Case { const char* name; std::string url; HttpResponse response; bool own_deadline; std::size_t swallowing; bool demoted; };
    const Case cases[] = {
        {"a cookie host silent within its own deadline", kCookie, failed(NetworkFailure::timed_out), true, 0, false},
        {"a cookie host silent within the whole deadline", kCookie, failed(NetworkFailure::timed_out), false, 1, false},
        {"an API host silent", kQ1 + "/v7/", failed(NetworkFailure::timed_out), false, 1, true},
        {"an API host answering 503", kQ1 + "/v7/", answered(503), false, 0, true},
        {"an API host answering 404", kQ1 + "/v7/", answered(404), false, 0, false},
        {"an answer too large", kQ1 + "/v7/", failed(NetworkFailure::too_large), false, 0, false},
        {"an answer that began and came too slowly", kQ1 + "/v7/", failed(NetworkFailure::other), false, 0, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.judgment.observe(c.url, c.response, c.own_deadline);
        EXPECT_EQ(f.judgment.hosts_swallowing(), c.swallowing) << c.name;
        EXPECT_EQ(f.judgment.demoted(kQ1), c.demoted) << c.name;
        EXPECT_FALSE(f.judgment.demoted(kQ2)) << c.name;
    }
}

// Where the run knows one host only, that host swallowing twice is a dead network.
TEST(NetworkJudgment, OneHostSwallowingTwiceWhereTheRunKnowsOnlyOne) {
    Instant now{};
    NetworkJudgment judgment("http://127.0.0.1:9", "", 1);
    judgment.set_ticks([&] { return now; });
    judgment.set_quiet(seconds(2));
    judgment.sending();
    now += seconds(3);
    judgment.observe("http://127.0.0.1:9/v7/", failed(NetworkFailure::timed_out));
    EXPECT_FALSE(judgment.network_dead());
    judgment.observe("http://127.0.0.1:9/v7/", failed(NetworkFailure::timed_out));
    EXPECT_TRUE(judgment.network_dead());
}

// The first reason to stop holds.
TEST(NetworkJudgment, TheFirstStopHolds) {
    Fixture f;
    f.judgment.stop({FailureKind::too_many_requests, "429"});
    f.judgment.stop({FailureKind::no_connection, "dead"});
    EXPECT_EQ(f.judgment.stop_reason().kind, FailureKind::too_many_requests);
}

}  // namespace
}  // namespace tarnivex
