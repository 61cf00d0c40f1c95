// The WinHTTP transport against the market stand-in on loopback (started around this
// test by with_standin.sh): answers, cookies per session, redirects, requests in flight
// together, timeouts, refused connections, an untrusted certificate refused and one of a
// trusted root accepted; and the request's header lines as they reach a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "market/browser_identity.hpp"
#include "market/winhttp/winhttp_transport.hpp"
#include "raw_server.hpp"
#include "winhttp_fixture.hpp"

using namespace tarnivex;
using wintest::env;
using wintest::WinHttpTest;

TEST_F(WinHttpTest, CookiesAreKeptPerSessionAndForgottenWithIt) {
    const HttpResponse cookie = transport_->get({base_ + "/", {}});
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

TEST_F(WinHttpTest, ATrustedCertificateForAnotherNameIsRefused) {
    // The trusted stand-in's certificate names localhost only: asked as 127.0.0.1, refused.
    std::string trusted = env("TARNIVEX_TEST_STANDIN_TRUSTED");
    ASSERT_FALSE(trusted.empty()) << "run with TARNIVEX_CERT_TOOL set";
    trusted.replace(trusted.find("localhost"), 9, "127.0.0.1");
    const HttpResponse r = transport_->get({trusted + "/", {}});
    EXPECT_FALSE(r.received) << "status " << r.status;
    EXPECT_EQ(r.failure, NetworkFailure::tls) << r.error;
}

TEST_F(WinHttpTest, ACertificateOfATrustedRootIsAccepted) {
    const std::string trusted = env("TARNIVEX_TEST_STANDIN_TRUSTED");
    ASSERT_FALSE(trusted.empty()) << "run with TARNIVEX_CERT_TOOL set";
    const HttpResponse r = transport_->get({trusted + "/v1/test/getcrumb", {}});
    ASSERT_TRUE(r.received) << r.error;
    EXPECT_EQ(r.status, 401) << "an answer over verified TLS (no cookie yet)";
    EXPECT_EQ(transport_->get({trusted + "/", {}}).status, 404);
}

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The values of every header line named `name` in a request head, in order.
std::vector<std::string> lines_named(const std::string& head, const std::string& name) {
    std::vector<std::string> values;
    std::istringstream in(head);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || lower(line.substr(0, colon)) != lower(name)) continue;
        std::size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        values.push_back(line.substr(v));
    }
    return values;
}

}  // namespace

// The client's headers go out once each and as given; without one, the session's agent is
// the browser's too; an Accept-Encoding the caller asks for is offered only for what the
// transport decodes (nothing under Wine, which cannot decompress); nothing names the program.
TEST(WinHttpHeaders, GoOutAsGivenAndNameNoProgram) {
    struct Case {
        const char* name;
        HttpHeaders given;
        std::string user_agent, accept, accept_language;
    };
    const std::vector<Case> cases = {
        {"browser headers", {{"User-Agent", kBrowserUserAgent}, {"Accept", kBrowserAccept},
                             {"Accept-Language", kBrowserAcceptLanguage}, {"Accept-Encoding", "gzip, deflate, br, zstd"}},
         kBrowserUserAgent, kBrowserAccept, kBrowserAcceptLanguage},
        {"no headers", {}, kBrowserUserAgent, "", ""},
        {"another agent", {{"user-agent", "Probe/1.0"}}, "Probe/1.0", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wintest::RawServer server(wintest::http_answer("ok"));
        auto transport = winhttp::make_winhttp_transport();
        const std::string target = "/v7/finance/quote?symbols=7203.T";
        const HttpResponse r = transport->get({"http://127.0.0.1:" + std::to_string(server.port()) + target, c.given});
        ASSERT_TRUE(r.received) << r.error;
        EXPECT_EQ(r.body, "ok");
        const auto heads = server.heads();
        ASSERT_EQ(heads.size(), 1u);
        const std::string& head = heads.front();
        EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET " + target + " HTTP/1.1");
        EXPECT_EQ(lines_named(head, "User-Agent"), std::vector<std::string>{c.user_agent}) << head;
        const auto expect_once = [](const std::string& value) {
            return value.empty() ? std::vector<std::string>{} : std::vector<std::string>{value};
        };
        EXPECT_EQ(lines_named(head, "Accept"), expect_once(c.accept)) << head;
        EXPECT_EQ(lines_named(head, "Accept-Language"), expect_once(c.accept_language)) << head;
        for (const std::string& offered : lines_named(head, "Accept-Encoding")) {
            EXPECT_EQ(offered.find("br"), std::string::npos) << "WinHTTP decodes no brotli: " << head;
            EXPECT_EQ(offered.find("zstd"), std::string::npos) << head;
        }
        EXPECT_EQ(lower(head).find("tarnivex"), std::string::npos) << head;
        std::printf("[%s] the server received:\n%s\n", c.name, head.c_str());
    }
}

// The stand-in refusing, as the service does, every User-Agent that is not a current desktop
// browser's: the transport's own agent and the client's headers pass, a library's name does not.
TEST_F(WinHttpTest, TheStandInTakesTheRequestsForABrowsers) {
    ASSERT_EQ(control("/__control/browser-only?on=1").status, 200);
    const HttpHeaders browser = {{"User-Agent", kBrowserUserAgent}, {"Accept", kBrowserAccept},
                                 {"Accept-Language", kBrowserAcceptLanguage}};
    EXPECT_EQ(transport_->get({base_ + "/", browser}).status, 404);
    EXPECT_EQ(transport_->get({base_ + "/", {}}).status, 404) << "the session's agent is the browser's";
    const HttpResponse refused = transport_->get({base_ + "/", {{"User-Agent", "Probe/1.0 (compatible)"}}});
    EXPECT_EQ(refused.status, 429);
    EXPECT_TRUE(refused.received);
    EXPECT_EQ(refused.body, "") << "a 429 is final at its status: its body is not read";
}

// An https answer never leads to plain http; the same redirect from http is followed.
TEST_F(WinHttpTest, ARedirectFromHttpsToHttpIsRefused) {
    const std::string trusted = env("TARNIVEX_TEST_STANDIN_TRUSTED");
    ASSERT_FALSE(trusted.empty()) << "run with TARNIVEX_CERT_TOOL set";
    std::string target = base_ + "/__control/session";
    std::string encoded;
    for (char c : target) encoded += c == ':' ? "%3A" : c == '/' ? "%2F" : std::string(1, c);
    const HttpResponse refused = transport_->get({trusted + "/__control/redirect?to=" + encoded, {}});
    EXPECT_FALSE(refused.received) << refused.status;
    EXPECT_EQ(refused.error, "a redirect was not followed (too many, or away from https)");
    const HttpResponse followed = transport_->get({base_ + "/__control/redirect?to=" + encoded, {}});
    EXPECT_EQ(followed.status, 200) << followed.error;
    EXPECT_EQ(followed.final_url, target);
}

namespace {

// A server that keeps each connection after its first answer and closes it, unanswered, when
// a second request comes on it: a server whose keep-alive ran out just as it was used again.
class ClosingKeptConnections {
public:
    ClosingKeptConnections() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 8) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ClosingKeptConnections() {
        closesocket(listener_);
        closesocket(client_.exchange(INVALID_SOCKET));  // a connection the client still keeps
        thread_.join();
        WSACleanup();
    }
    int port() const { return port_; }
    int closed_unanswered() const { return closed_unanswered_; }

private:
    // True once a whole request head has come.
    static bool read_head(SOCKET client) {
        std::string head;
        char buffer[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            head.append(buffer, n);
        }
        return true;
    }
    void serve() {
        for (;;) {
            SOCKET client = accept(listener_, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            client_ = client;
            if (read_head(client)) {
                const std::string body = "answer " + std::to_string(++answered_);
                const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                           "\r\nConnection: keep-alive\r\n\r\n" + body;
                send(client, answer.data(), static_cast<int>(answer.size()), 0);
                if (read_head(client)) ++closed_unanswered_;
            }
            if (client_.exchange(INVALID_SOCKET) == client) closesocket(client);
        }
    }

    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    int answered_ = 0;
    std::atomic<int> closed_unanswered_{0};
    std::atomic<SOCKET> client_{INVALID_SOCKET};
    std::thread thread_;
};

}  // namespace

// A request that meets a kept connection the server closes just then is asked again on a
// new one: the user gets the answer, not a failure.
TEST(WinHttpKeptConnections, ARequestOnAConnectionTheServerJustClosedIsAskedAgain) {
    ClosingKeptConnections server;
    ASSERT_NE(server.port(), 0);
    auto transport = winhttp::make_winhttp_transport();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/v7/finance/quote?symbols=AAPL";
    const HttpResponse first = transport->get({url, {}});
    ASSERT_TRUE(first.received) << first.error;
    EXPECT_EQ(first.body, "answer 1");
    const HttpResponse second = transport->get({url, {}});
    EXPECT_TRUE(second.received) << second.error;
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "answer 2");
    EXPECT_EQ(server.closed_unanswered(), 1) << "the second request went out on the kept connection first";
}
