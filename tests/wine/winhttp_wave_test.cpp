// A wave of requests handed to the WinHTTP transport together: the stop signal that holds
// among them after a rate limit, and failures of a worker that stay the failure of one request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "market/browser_identity.hpp"
#include "raw_server.hpp"
#include "winhttp_fixture.hpp"

using namespace tarnivex;
using wintest::WinHttpTest;

namespace {

// Allocations above this size fail while it is set: a worker running out of memory in the
// middle of an answer, as a big answer on a small machine does.
std::atomic<std::size_t> refuse_above{0};

constexpr std::size_t kWorkers = kMaxRequestsInFlight;

}  // namespace

// GCC cannot see that the replaced operator new allocates with malloc.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    const std::size_t limit = refuse_above;
    if (limit != 0 && size > limit) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// 40 requests in one wave, the service answering 429 from the third on: every request the
// stand-in saw was started before the stop was given (at most the other workers' ones were in
// flight then), each finished answer was shown to the signal once, and the rest are
// answered not started, as one tail of the wave. The stand-in's arrival times cannot show
// the stop itself: a request started before it may arrive after a 429 was answered.
TEST_F(WinHttpTest, NoRequestStartsAfterTheStopSignal) {
    control("/__control/latency?ms=100");
    ASSERT_EQ(control("/__control/fail?fault=cookie:429:3:0").status, 200);
    const std::vector<HttpRequest> requests(40, HttpRequest{base_ + "/", {{"User-Agent", kBrowserUserAgent}}});
    int shown = 0, shown_at_stop = 0;
    const auto responses = transport_->get_all(requests, [&](const HttpResponse& r) {
        ++shown;
        if (r.status == 429 && shown_at_stop == 0) shown_at_stop = shown;
        return r.status == 429;
    });
    ASSERT_EQ(responses.size(), 40u);
    std::size_t started = 0;
    while (started < responses.size() && !responses[started].not_started) ++started;
    for (std::size_t i = 0; i < responses.size(); ++i) {
        SCOPED_TRACE(i);
        if (i < started) {
            EXPECT_TRUE(responses[i].received) << responses[i].error;
            EXPECT_TRUE(responses[i].status == 404 || responses[i].status == 429) << responses[i].status;
        } else {
            EXPECT_TRUE(responses[i].not_started) << "not started requests are the wave's tail";
            EXPECT_FALSE(responses[i].received);
        }
    }
    const auto log = nlohmann::json::parse(control("/__control/log").body);
    EXPECT_EQ(log["count"].get<std::size_t>(), started) << log.dump();
    // By the stand-in's log: beyond the first wave of workers, a request starts only from a worker
    // freed by an answer that did not stop the run, so no more than one per such answer;
    // every worker freed by a 429 stops.
    std::size_t served = 0;
    for (const auto& e : log["timeline"]) served += e["status"] != 429 ? 1 : 0;
    EXPECT_EQ(served, 2u);
    EXPECT_LE(started, kWorkers + served) << log.dump();
    EXPECT_EQ(static_cast<std::size_t>(shown), started) << "each finished answer shown once";
    ASSERT_GT(shown_at_stop, 0);
    EXPECT_LE(started, static_cast<std::size_t>(shown_at_stop) + kWorkers - 1) << log.dump();
    EXPECT_LT(started, responses.size());
    std::printf("started %zu of 40, the stop given at answer %d\n", started, shown_at_stop);
}

// A signal that fails is the caller's failure, raised to it once the wave has ended, and no
// further request starts; the transport goes on serving later waves.
TEST_F(WinHttpTest, AFailingStopSignalIsRaisedToTheCaller) {
    const std::vector<HttpRequest> requests(12, HttpRequest{base_ + "/", {}});
    EXPECT_THROW(transport_->get_all(requests, [](const HttpResponse&) -> bool { throw std::runtime_error("breaker"); }),
                 std::runtime_error);
    const auto log = nlohmann::json::parse(control("/__control/log").body);
    EXPECT_LE(log["count"].get<std::size_t>(), kWorkers);
    EXPECT_EQ(transport_->get({base_ + "/", {}}).status, 404);
}

// Memory running out while one answer is read fails that request only.
TEST(WinHttpWorkers, RunningOutOfMemoryFailsOnlyThatRequest) {
    wintest::RawServer big(wintest::http_answer(std::string(2u << 20, 'x')));
    wintest::RawServer small(wintest::http_answer("small"));
    const std::string big_url = "http://127.0.0.1:" + std::to_string(big.port()) + "/";
    const std::string small_url = "http://127.0.0.1:" + std::to_string(small.port()) + "/";
    auto transport = winhttp::make_winhttp_transport();
    const std::vector<HttpRequest> requests = {{small_url, {}}, {big_url, {}}, {small_url, {}}};
    refuse_above = 1u << 20;
    std::vector<HttpResponse> responses;
    try {
        responses = transport->get_all(requests);
    } catch (...) {
        refuse_above = 0;
        throw;
    }
    refuse_above = 0;
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_FALSE(responses[1].received);
    EXPECT_EQ(responses[1].error, "out of memory");
    EXPECT_EQ(responses[0].body, "small") << responses[0].error;
    EXPECT_EQ(responses[2].body, "small") << responses[2].error;
}
