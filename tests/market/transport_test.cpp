// The libcurl transport over real loopback HTTP(S) against the stand-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "market/curl/curl_transport.hpp"
#include "standin_process.hpp"

namespace tarnivex {
namespace {

using testing::StandIn;
using nlohmann::json;

const json kData = {{"symbols", {{"KO", {{"quoteType", "EQUITY"}, {"regularMarketPrice", 70.12}}}}}};
// The stand-in, like the service, answers 429 to a request without one.
const HttpHeaders kAgent = {{"User-Agent", "tarnivex-tests"}};

std::string header(const HttpResponse& r, const std::string& name) {
    for (const auto& [k, v] : r.headers) {
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    }
    return {};
}

TEST(CurlTransport, CookiesAreKeptForTheRunAndCleared) {
    StandIn standin(kData, {"--crumb", "abc.def/ghi"});
    auto transport = make_curl_transport();
    const HttpResponse cookie = transport->get({standin.base() + "/", kAgent});
    ASSERT_TRUE(cookie.received) << cookie.error;
    EXPECT_EQ(cookie.status, 404) << "the cookie route answers 404 and still sets its cookies";
    EXPECT_NE(header(cookie, "Set-Cookie"), "");

    // The crumb request is a separate transfer: it only works if the jar is shared.
    const HttpResponse crumb = transport->get({standin.base() + "/v1/test/getcrumb", kAgent});
    EXPECT_EQ(crumb.status, 200);
    EXPECT_EQ(crumb.body, "abc.def/ghi");

    transport->clear_cookies();
    EXPECT_EQ(transport->get({standin.base() + "/v1/test/getcrumb", kAgent}).status, 401);
}

TEST(CurlTransport, GzipIsUndoneRedirectsFollowed) {
    StandIn standin(kData, {"--crumb", "c1"});
    auto transport = make_curl_transport();
    transport->get({standin.base() + "/", kAgent});
    const HttpResponse crumb = transport->get({standin.base() + "/__control/redirect?to=/v1/test/getcrumb", kAgent});
    ASSERT_TRUE(crumb.received) << crumb.error;
    EXPECT_EQ(crumb.body, "c1");
    EXPECT_EQ(crumb.final_url, standin.base() + "/v1/test/getcrumb");

    const HttpResponse quote = transport->get({standin.base() + "/v7/finance/quote?symbols=KO&crumb=c1", kAgent});
    ASSERT_EQ(quote.status, 200) << quote.body;
    EXPECT_EQ(header(quote, "Content-Encoding"), "gzip");
    EXPECT_EQ(json::parse(quote.body)["quoteResponse"]["result"][0]["symbol"], "KO") << "the body arrives decoded";
}

TEST(CurlTransport, AtMostEightInFlightAnswersInOrder) {
    StandIn standin(kData, {"--latency-ms", "100"});
    auto transport = make_curl_transport();
    std::vector<HttpRequest> requests;
    for (int i = 0; i < 20; ++i) requests.push_back({standin.base() + "/v1/test/getcrumb?n=" + std::to_string(i), kAgent});
    const auto responses = transport->get_all(requests);
    ASSERT_EQ(responses.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(responses[i].received) << responses[i].error;
        EXPECT_EQ(responses[i].final_url, requests[i].url);
    }
    const int most = standin.log()["max_in_flight"];
    EXPECT_LE(most, 8);
    EXPECT_GE(most, 2) << "the requests went out together";
}

TEST(CurlTransport, HeadersAreSent) {
    StandIn standin(kData);
    auto transport = make_curl_transport();
    EXPECT_EQ(transport->get({standin.base() + "/", {}}).status, 429) << "no User-Agent";
    EXPECT_EQ(transport->get({standin.base() + "/", kAgent}).status, 404);
}

TEST(CurlTransport, NetworkFailureIsKeptApartFromAStatus) {
    auto transport = make_curl_transport();
    int free_port = 0;
    {
        StandIn gone(kData);
        free_port = gone.port();
    }
    const HttpResponse r = transport->get({"http://127.0.0.1:" + std::to_string(free_port) + "/", kAgent});
    EXPECT_FALSE(r.received);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find("curl: "), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("127.0.0.1"), std::string::npos) << "the error buffer's detail is kept: " << r.error;
}

TEST(CurlTransport, TruncatedBodyIsANetworkFailure) {
    StandIn standin(kData, {"--fail", "cookie:truncated"});
    auto transport = make_curl_transport();
    const HttpResponse r = transport->get({standin.base() + "/", kAgent});
    EXPECT_FALSE(r.received);
    EXPECT_FALSE(r.error.empty());
}

TEST(CurlTransport, SelfSignedCertificateIsRefused) {
    testing::TempDir dir;
    const std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    StandIn standin(kData, {"--cert", cert, "--key", key});
    auto transport = make_curl_transport();
    const HttpResponse r = transport->get({standin.base("https") + "/", kAgent});
    EXPECT_FALSE(r.received);
    EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
}

}  // namespace
}  // namespace tarnivex
