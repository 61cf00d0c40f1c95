// The WinHTTP transport against the market stand-in on loopback (started around this
// test by with_standin.sh): answers, cookies per session, redirects, requests in flight
// together, timeouts, refused connections and an untrusted certificate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "market/winhttp/winhttp_transport.hpp"

using namespace tarnivex;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

class WinHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = env("TARNIVEX_TEST_STANDIN");
        ASSERT_FALSE(base_.empty()) << "run through with_standin.sh";
        control("/__control/reset");
        control("/__control/latency?ms=0");
    }
    void TearDown() override { control("/__control/latency?ms=0"); }
    HttpResponse control(const std::string& path) { return control_->get({base_ + path, {}}); }
    const HttpHeaders::value_type* header(const HttpResponse& r, const std::string& name) {
        for (const auto& h : r.headers) {
            if (_stricmp(h.first.c_str(), name.c_str()) == 0) return &h;
        }
        return nullptr;
    }

    std::string base_;
    std::unique_ptr<HttpTransport> control_ = winhttp::make_winhttp_transport();
    std::unique_ptr<HttpTransport> transport_ = winhttp::make_winhttp_transport();
};

}  // namespace

TEST_F(WinHttpTest, CookiesAreKeptPerSessionAndForgottenWithIt) {
    const HttpResponse cookie = transport_->get({base_ + "/", {{"User-Agent", "Tarnivex-test"}}});
    ASSERT_TRUE(cookie.received) << cookie.error;
    EXPECT_EQ(cookie.status, 404) << "an HTTP status is an answer, not a failure";
    EXPECT_NE(header(cookie, "Set-Cookie"), nullptr);
    EXPECT_NE(cookie.body.find("Not Found"), std::string::npos);

    const HttpResponse crumb = transport_->get({base_ + "/v1/test/getcrumb", {}});
    ASSERT_TRUE(crumb.received) << crumb.error;
    EXPECT_EQ(crumb.status, 200) << "the cookie went back to the host that set it";
    EXPECT_FALSE(crumb.body.empty());
    EXPECT_EQ(crumb.final_url, base_ + "/v1/test/getcrumb");

    transport_->clear_cookies();
    const HttpResponse after = transport_->get({base_ + "/v1/test/getcrumb", {}});
    ASSERT_TRUE(after.received) << after.error;
    EXPECT_EQ(after.status, 401) << "a new session has no cookie";
}

TEST_F(WinHttpTest, RedirectsAreFollowedToTheFinalAnswer) {
    const HttpResponse r = transport_->get({base_ + "/__control/redirect?to=%2F__control%2Fsession", {}});
    ASSERT_TRUE(r.received) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.final_url, base_ + "/__control/session");
    EXPECT_TRUE(nlohmann::json::accept(r.body)) << r.body;
}

TEST_F(WinHttpTest, SeveralRequestsAreInFlightTogether) {
    control("/__control/latency?ms=400");
    control("/__control/reset");
    const std::vector<HttpRequest> requests(6, HttpRequest{base_ + "/", {}});
    const auto responses = transport_->get_all(requests);
    ASSERT_EQ(responses.size(), 6u);
    for (const auto& r : responses) {
        EXPECT_TRUE(r.received) << r.error;
        EXPECT_EQ(r.status, 404);
    }
    const auto log = nlohmann::json::parse(control("/__control/log").body);
    EXPECT_GE(log["max_in_flight"].get<int>(), 2) << log.dump();
    EXPECT_EQ(log["count"].get<int>(), 6);
}

TEST_F(WinHttpTest, ASlowAnswerTimesOut) {
    auto quick = winhttp::make_winhttp_transport(winhttp::Timeouts{2000, 2000, 1000, 1000});
    control("/__control/latency?ms=4000");
    const HttpResponse r = quick->get({base_ + "/v1/test/getcrumb?crumb=SECRET", {}});
    EXPECT_FALSE(r.received);
    EXPECT_NE(r.error.find("timed out"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("SECRET"), std::string::npos) << "the query never shows: " << r.error;
}

TEST_F(WinHttpTest, ARefusedConnectionIsAFailureNamingOnlyTheHost) {
    const HttpResponse r = transport_->get({"http://127.0.0.1:1/v7/finance/quote?crumb=SECRET", {}});
    EXPECT_FALSE(r.received);
    EXPECT_NE(r.error.find("127.0.0.1"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("SECRET"), std::string::npos) << r.error;
    EXPECT_FALSE(transport_->get({"ftp://127.0.0.1/x", {}}).received);
}

TEST_F(WinHttpTest, AnUntrustedCertificateIsRefused) {
    const std::string tls = env("TARNIVEX_TEST_STANDIN_TLS");
    ASSERT_FALSE(tls.empty());
    const HttpResponse r = transport_->get({tls + "/", {}});
    EXPECT_FALSE(r.received) << "status " << r.status;
    EXPECT_NE(r.error.find("TLS refused"), std::string::npos) << r.error;
}
