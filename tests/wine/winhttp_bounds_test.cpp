// Answers no client should wait for or hold: 64 MiB of JSON, a gzip bomb, a drip of one byte
// every half second. Each is one request's short failure, within the whole-request deadline,
// while the other requests of its wave are answered.
#include <gtest/gtest.h>

#include <chrono>

#include "winhttp_fixture.hpp"

using namespace tarnivex;
using wintest::WinHttpTest;

TEST_F(WinHttpTest, HugeEncodedAndDrippedAnswersEachFailOneRequestInTime) {
    struct Case {
        const char* fault;
        std::vector<std::string> failures;  // one of them, by what the session can decode
    };
    const std::vector<Case> cases = {
        {"huge", {"the answer is larger than 4 MiB"}},
        // Windows decodes gzip and stops at 4 MiB of it; Wine cannot decode and refuses it.
        {"bomb", {"the answer is larger than 4 MiB", "the answer came encoded as \"gzip\", which is not decoded here"}},
        {"drip", {"timed out; no whole answer within 20 s"}},
    };
    const winhttp::Timeouts timeouts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        control("/__control/reset");
        ASSERT_EQ(control(std::string("/__control/fail?fault=cookie:") + c.fault + ":2:1").status, 200);
        auto transport = winhttp::make_winhttp_transport(timeouts);
        const auto start = std::chrono::steady_clock::now();
        const auto responses = transport->get_all(std::vector<HttpRequest>(5, HttpRequest{base_ + "/", {}}));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        int failed = 0;
        for (const auto& r : responses) {
            if (r.received) {
                EXPECT_EQ(r.status, 404);
                continue;
            }
            ++failed;
            const std::string expected = "127.0.0.1: ";
            EXPECT_EQ(r.error.rfind(expected, 0), 0u) << r.error;
            const std::string why = r.error.substr(std::min(r.error.size(), expected.size()));
            EXPECT_NE(std::find(c.failures.begin(), c.failures.end(), why), c.failures.end()) << r.error;
        }
        EXPECT_EQ(failed, 1);
        // The deadline with room for a loaded machine; without it, the drip would hold its
        // worker for as long as the server kept dripping.
        EXPECT_LT(seconds, timeouts.total_ms / 1000.0 + 10);
        std::printf("%s: the wave took %.1f s\n", c.fault, seconds);
    }
}
