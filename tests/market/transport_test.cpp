// The libcurl transport over real loopback HTTP(S) against the stand-in.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "market/browser_identity.hpp"
#include "market/curl/curl_transport.hpp"
#include "market/yahoo_endpoints.hpp"
#include "standin_process.hpp"

namespace tarnivex {
namespace {

using testing::StandIn;
using nlohmann::json;

// One symbol, KO, which the quote test reads back as the first result.
const json kData = {{"symbols", {{"KO", {{"quoteType", "EQUITY"}, {"regularMarketPrice", 70.12}}}}}};
// The stand-in, like the service, answers 429 to a request without one.
const HttpHeaders kAgent = {{"User-Agent", kBrowserUserAgent}};

std::string header(const HttpResponse& r, const std::string& name) {
    for (const auto& [k, v] : r.headers) {
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    }
    return {};
}

TEST(CurlTransport, CookiesAreKeptForTheRunAndCleared) {
    StandIn standin(kData, {"--crumb", "abc.def/ghi"});
    // One transport is reused for all requests, so its cookie jar carries the cookie from "/" to
    // the crumb request.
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
    // With the jar emptied, the crumb route answers 401.
    EXPECT_EQ(transport->get({standin.base() + "/v1/test/getcrumb", kAgent}).status, 401);
}

TEST(CurlTransport, GzipIsUndoneRedirectsFollowed) {
    StandIn standin(kData, {"--crumb", "c1"});
    auto transport = make_curl_transport();
    // Its result is ignored; the call only fills the cookie jar, without which the crumb request
    // would be refused.
    transport->get({standin.base() + "/", kAgent});
    // The control route redirects to the given target, and final_url must show where the transport
    // ended up.
    const HttpResponse crumb = transport->get({standin.base() + "/__control/redirect?to=/v1/test/getcrumb", kAgent});
    ASSERT_TRUE(crumb.received) << crumb.error;
    EXPECT_EQ(crumb.body, "c1");
    EXPECT_EQ(crumb.final_url, standin.base() + "/v1/test/getcrumb");

    const HttpResponse quote = transport->get({standin.base() + "/v7/finance/quote?symbols=KO&crumb=c1", kAgent});
    ASSERT_EQ(quote.status, 200) << quote.body;
    // Offered as a browser offers them, and only what this libcurl undoes (here br as well).
    const std::string offered = standin.log()["timeline"].back()["headers"]["Accept-Encoding"];
    EXPECT_EQ(offered.rfind("gzip, deflate, br", 0), 0u) << offered;
    const std::string used = header(quote, "Content-Encoding");
    EXPECT_TRUE(used == "br" || used == "gzip") << used;
    EXPECT_EQ(json::parse(quote.body)["quoteResponse"]["result"][0]["symbol"], "KO") << "the body arrives decoded";
    // An explicit Accept-Encoding of gzip alone replaces the offered list, so the server must
    // choose gzip. The decoded body must match the one from the first quote request.
    const HttpResponse gzipped = transport->get({standin.base() + "/v7/finance/quote?symbols=KO&crumb=c1",
                                                 {{"User-Agent", kBrowserUserAgent}, {"Accept-Encoding", "gzip"}}});
    EXPECT_EQ(header(gzipped, "Content-Encoding"), "gzip");
    EXPECT_EQ(gzipped.body, quote.body);
}

TEST(CurlTransport, AtMostFourInFlightAnswersInOrder) {
    StandIn standin(kData, {"--latency-ms", "100"});
    auto transport = make_curl_transport();
    std::vector<HttpRequest> requests;
    // The n= parameter makes each URL distinct, so matching final_url at the same index proves
    // that answers come back in request order.
    for (int i = 0; i < 20; ++i) requests.push_back({standin.base() + "/v1/test/getcrumb?n=" + std::to_string(i), kAgent});
    const auto responses = transport->get_all(requests);
    ASSERT_EQ(responses.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(responses[i].received) << responses[i].error;
        EXPECT_EQ(responses[i].final_url, requests[i].url);
        EXPECT_NE(responses[i].status, 429) << "refused as a burst";
    }
    // max_in_flight is the largest number of requests the StandIn held open at once.
    const int most = standin.log()["max_in_flight"];
    EXPECT_LE(most, 4) << "a burst the service refuses";
    EXPECT_GE(most, 2) << "the requests went out together";
}

TEST(CurlTransport, HeadersAreSent) {
    StandIn standin(kData);
    auto transport = make_curl_transport();
    // An empty header list sends no User-Agent.
    EXPECT_EQ(transport->get({standin.base() + "/", {}}).status, 429) << "no User-Agent";
    EXPECT_EQ(transport->get({standin.base() + "/", kAgent}).status, 404);
}

TEST(CurlTransport, NetworkFailureIsKeptApartFromAStatus) {
    auto transport = make_curl_transport();
    int free_port = 0;
    {
        // Once gone is destroyed, its port is used as one with nothing listening on it.
        StandIn gone(kData);
        free_port = gone.port();
    }
    const HttpResponse r = transport->get({"http://127.0.0.1:" + std::to_string(free_port) + "/", kAgent});
    EXPECT_FALSE(r.received);
    EXPECT_EQ(r.status, 0);
    // The message keeps a "curl: " prefix together with the detail naming the host.
    EXPECT_NE(r.error.find("curl: "), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("127.0.0.1"), std::string::npos) << "the error buffer's detail is kept: " << r.error;
}

TEST(CurlTransport, TruncatedBodyIsANetworkFailure) {
    // The truncated fault sends less body than the response announces.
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

TEST(CurlTransport, ARefusedCertificateNamesItsIssuer) {
    // As an inspecting antivirus presents its own certificate for every host.
    testing::TempDir dir;
    const std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
    // Self-signed, so the issuer is the subject itself, and its O= field must appear in the error
    // after "issued by".
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 "
                                "-subj '/O=Inspecting Antivirus Root/CN=127.0.0.1' -addext subjectAltName=IP:127.0.0.1 "
                                "-keyout " + key + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    StandIn standin(kData, {"--cert", cert, "--key", key});
    const HttpResponse r = make_curl_transport()->get({standin.base("https") + "/v1/test/getcrumb", kAgent});
    EXPECT_FALSE(r.received);
    EXPECT_EQ(r.failure, NetworkFailure::tls);
    EXPECT_NE(r.error.find("issued by"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("Inspecting Antivirus Root"), std::string::npos) << r.error;
}

// A certificate for 127.0.0.1 (or for another name), made for the test and trusted only by
// the transport given it.
struct TestCertificate {
    // dir is declared before cert and key, so it is built first and its path is ready for their
    // initializers. It is also destroyed last.
    testing::TempDir dir;
    std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
    explicit TestCertificate(const std::string& name = "IP:127.0.0.1") {
        const std::string cn = name.substr(name.find(':') + 1);
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=" + cn +
                                    " -addext subjectAltName=" + name + " -keyout " + key + " -out " + cert +
                                    " >/dev/null 2>&1";
        // Throwing lets a failed openssl run end the test from inside the constructor.
        if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl failed");
    }
};

TEST(CurlTransport, ATrustedCertificateForAnotherNameIsRefused) {
    // Trusted through the test's CA, but issued for another host: the name is checked too.
    TestCertificate other("DNS:other.example");
    StandIn standin(kData, {"--cert", other.cert, "--key", other.key});
    CurlOptions options;
    // The certificate is self-signed, so naming it as the CA file makes the transport trust it,
    // leaving only the name check to refuse it.
    options.ca_file = other.cert;
    auto transport = make_curl_transport(options);
    const HttpResponse r = transport->get({standin.base("https") + "/", kAgent});
    EXPECT_FALSE(r.received) << r.status;
    EXPECT_EQ(r.failure, NetworkFailure::tls) << r.error;
    TestCertificate right;
    StandIn good(kData, {"--cert", right.cert, "--key", right.key});
    options.ca_file = right.cert;
    EXPECT_EQ(make_curl_transport(options)->get({good.base("https") + "/", kAgent}).status, 404) << "the right name";
}

TEST(CurlTransport, NothingStartsAfterTheStopSignal) {
    // All four first requests arrive well within the 2.5 s every answer is held; the first
    // two are held a second more, so the 429s are the first answers the transport sees.
    StandIn standin(kData, {"--latency-ms", "2500", "--fail", "crumb:slow:1:2", "--fail", "crumb:429:3:0"});
    auto transport = make_curl_transport();
    std::vector<HttpRequest> requests;
    for (int i = 0; i < 20; ++i) requests.push_back({standin.base() + "/v1/test/getcrumb?n=" + std::to_string(i), kAgent});
    int looked_at = 0;
    // The callback sees each finished response and asks for a stop on the first 429.
    const auto responses = transport->get_all(requests, [&](const HttpResponse& r) {
        ++looked_at;
        return r.received && r.status == 429;
    });
    int answered = 0, refused = 0, not_started = 0;
    for (const HttpResponse& r : responses) {
        // The requests carry no cookie, so an answered crumb request gets 401.
        answered += r.received && r.status == 401;
        refused += r.received && r.status == 429;
        if (r.not_started) {
            ++not_started;
            EXPECT_FALSE(r.received);
        }
    }
    EXPECT_EQ(answered, 2) << "in flight: finished";
    EXPECT_EQ(refused, 2);
    // Four requests start and the other sixteen are marked not_started and never received.
    EXPECT_EQ(not_started, 16);
    // The callback also runs for the two slow answers that finish after the stop.
    EXPECT_EQ(looked_at, 4);
    const json log = standin.log();
    ASSERT_EQ(log["count"], 4) << log.dump();
    // Larger than any answered_ms, so if no 429 were logged, every received time would pass.
    double first_429 = 1e300;
    for (const json& entry : log["timeline"]) {
        if (entry["status"] == 429) first_429 = std::min(first_429, entry["answered_ms"].get<double>());
    }
    // Every request reached the StandIn before the first 429 was sent, so nothing was sent after
    // the stop signal.
    for (const json& entry : log["timeline"]) EXPECT_LT(entry["received_ms"].get<double>(), first_429) << entry;
}

TEST(CurlTransport, AnswersAreBoundedAndADripEndsAtTheDeadline) {
    StandIn standin(kData, {"--fail", "cookie:huge", "--fail", "cookie:bomb:2", "--fail", "cookie:drip:3"});
    CurlOptions options;
    // A two-second limit on each request, which is what ends the drip.
    options.request_timeout_ms = 2000;
    auto transport = make_curl_transport(options);
    // The three faults go to the first three requests to "/" in this order, so the loop's order
    // must match the --fail flags.
    for (const char* kind : {"huge", "bomb", "drip"}) {
        const auto start = std::chrono::steady_clock::now();
        const HttpResponse r = transport->get({standin.base() + "/", kAgent});
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(r.received) << kind;
        EXPECT_TRUE(r.body.empty()) << kind << ": nothing of it is kept";
        // The huge body (64 MiB) and the inflated bomb go past the 4 MiB bound; the drip runs into
        // the timeout instead.
        const std::string expected = std::string(kind) == "drip" ? "timed out" : "larger than 4 MiB";
        EXPECT_NE(r.error.find(expected), std::string::npos) << kind << ": " << r.error;
        EXPECT_LT(took, std::chrono::seconds(15)) << kind << ": a short failure";
    }
    // A fourth request with no fault left shows that the earlier failures did not break the
    // transport.
    EXPECT_EQ(transport->get({standin.base() + "/", kAgent}).status, 404) << "the transport goes on";
}

TEST(CurlTransport, HttpsIsNeverRedirectedToHttp) {
    TestCertificate certificate;
    StandIn secure(kData, {"--cert", certificate.cert, "--key", certificate.key});
    StandIn plain(kData);
    CurlOptions options;
    options.ca_file = certificate.cert;
    auto transport = make_curl_transport(options);
    // The target URL is encoded because it travels as a query value.
    const std::string to_plain = url_encode(plain.base() + "/");
    const HttpResponse down = transport->get({secure.base("https") + "/__control/redirect?to=" + to_plain, kAgent});
    EXPECT_FALSE(down.received);
    EXPECT_NE(down.error.find("http"), std::string::npos) << down.error;
    // The redirect to plain HTTP was refused before any request was made to that host.
    EXPECT_EQ(plain.log()["count"], 0) << "the plain host was never asked";
    // The opposite direction, from http to https, is followed.
    const HttpResponse up = transport->get({plain.base() + "/__control/redirect?to=" +
                                                url_encode(secure.base("https") + "/"), kAgent});
    EXPECT_EQ(up.status, 404) << "http to https is followed: " << up.error;
    EXPECT_EQ(up.final_url, secure.base("https") + "/");
}

// A proxy that takes one connection, keeps its first line and refuses the tunnel.
class RefusingProxy {
public:
    // Binding to port 0, with the zeroed address, lets the system pick a free port, which
    // getsockname then reads back.
    RefusingProxy() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 4) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("cannot listen");
        }
        port_ = ntohs(address.sin_port);
        // Serves a single connection: one read, keeping up to the first CRLF, then a 403 reply and
        // a close.
        thread_ = std::thread([this] {
            // A negative result, such as after the destructor shuts the listener down, ends the
            // thread without touching first_line_.
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            char buffer[1024];
            const ssize_t n = read(client, buffer, sizeof buffer);
            // A single read may return only part of the request, but only the first line is
            // needed.
            if (n > 0) first_line_.assign(buffer, static_cast<std::size_t>(n));
            // If no CRLF has arrived, find returns npos and the whole read is kept.
            first_line_ = first_line_.substr(0, first_line_.find("\r\n"));
            const char answer[] = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
            (void)!write(client, answer, sizeof answer - 1);
            close(client);
        });
    }
    ~RefusingProxy() {
        // The shutdown comes before close so that an accept still waiting returns and the join can
        // finish.
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // What the one connection asked for, once it has been answered.
    std::string first_line() {
        // Joining first means the thread has finished writing first_line_ before it is read here.
        if (thread_.joinable()) thread_.join();
        return first_line_;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string first_line_;
};

// Restores an environment variable as it was.
struct ScopedEnv {
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is saved only if the variable was set; a null value below unsets the
        // variable.
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if there was none. Guards declared later
    // are destroyed first, so overlapping guards unwind back to the original state.
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CurlTransport, HttpsGoesThroughTheProxyOfTheEnvironment) {
    for (const char* variable : {"https_proxy", "HTTPS_PROXY"}) {
        RefusingProxy proxy;
        ScopedEnv lower("https_proxy", nullptr), upper("HTTPS_PROXY", nullptr), all("ALL_PROXY", nullptr),
            none("no_proxy", nullptr), none_upper("NO_PROXY", nullptr);
        // Declared last, so it is undone first. Its saved state is "unset", because the guards
        // above have already cleared the variable.
        ScopedEnv set(variable, proxy.url().c_str());
        auto transport = make_curl_transport();
        // The target host appears only inside the CONNECT line, since the proxy refuses the tunnel
        // before any request reaches it.
        const HttpResponse r = transport->get({"https://127.0.0.1:9/v1/test/getcrumb", kAgent});
        EXPECT_FALSE(r.received) << variable;
        // A CONNECT to the target proves the HTTPS request was tunnelled through the proxy named
        // in the environment.
        EXPECT_EQ(proxy.first_line(), "CONNECT 127.0.0.1:9 HTTP/1.1") << variable << ": " << r.error;
    }
}

}  // namespace
}  // namespace tarnivex
