// The real client over loopback HTTP against each change the service made (the stand-in's
// modes), two years after this release: what the rate and the updaters would write, what each
// change cost in requests, and what the user is told. The table printed is the one in
// docs/figures.md.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "clock/clock.hpp"
#include "fake_ui.hpp"
#include "launcher/rate.hpp"
#include "market/browser_identity.hpp"
#include "market/curl/curl_transport.hpp"
#include "market/messages.hpp"
#include "market/yahoo_client.hpp"
#include "loopback_support.hpp"
#include "standin_process.hpp"

namespace tarnivex {
namespace {

using nlohmann::json;
using market_texts::Failure;
using testing::StandIn;

// Wednesday 13 December 2028, 10:00 in Japan: two years after this release.
constexpr std::int64_t kTwoYearsOn = 1860282000;

json stock(double price, double previous, const char* type, json yield, const char* sector) {
    json item = {{"quoteType", type}, {"regularMarketPrice", price}, {"regularMarketPreviousClose", previous},
                 {"fiftyTwoWeekHigh", price * 1.25}, {"fiftyTwoWeekLow", price * 0.75}, {"currency", "USD"},
                 {"closes", {previous - 1, previous - 0.5, previous, price}}};
    if (!yield.is_null()) item["dividendYield"] = yield;
    if (sector != nullptr) item["sector"] = sector;
    return item;
}

json market() {
    json usdjpy = stock(155.2, 154.87, "CURRENCY", nullptr, nullptr);
    usdjpy["closes"] = {153.5, 154.1, 154.87, 155.2};
    return {{"symbols",
             {{"KO", stock(70.12, 69.85, "EQUITY", 2.91, "Consumer Defensive")},
              {"VOO", stock(626.54, 623.1, "ETF", 1.12, nullptr)},
              {"BRK-B", stock(497.2, 495.61, "EQUITY", nullptr, "Financial Services")},
              {"USDJPY=X", usdjpy}}}};
}

// The fields a record gives the updaters, by letter: P price, C previous close, H and L the
// 52-week range, Y the yield, S the sector; "-" for a quote that failed. (A fund's summary
// carries its yield as `yield`; the chart's meta carries none.)
std::string written(YahooClient& client, const char* symbol) {
    try {
        const QuoteRecord r = client.quote(Symbol{symbol}, QuoteFields::with_sector);
        std::string out;
        for (const auto& [key, letter] : {std::pair{quote_keys::kPrice, 'P'}, {quote_keys::kPreviousClose, 'C'},
                                          {quote_keys::kHigh, 'H'}, {quote_keys::kLow, 'L'},
                                          {quote_keys::kDividendYield, 'Y'}, {quote_keys::kSector, 'S'}}) {
            if (r.find(key)) out += letter;
        }
        return out;
    } catch (const MarketError&) {
        return "-";
    }
}

struct Mode {
    const char* name;
    const char* mode;         // the stand-in's --mode
    bool fixed_identity;      // the client speaks as this release's Chrome, whatever the date
    bool unresolvable_first;  // the first cookie host is a name that does not resolve
    bool second_cookie_host;  // the stand-in's home page serves as the next cookie host
    bool rate;                // a rate is written
    const char* ko;           // the fields written for KO, VOO, BRK-B
    const char* voo;
    const char* brk;
    std::optional<Failure> told;  // the description a failed quote gives
    std::size_t at_most;          // requests of the whole run, at most
    bool a_year_on = false;       // run a year after this release, not two
};

// Wednesday 15 December 2027, 10:00 in Japan: a year after this release.
constexpr std::int64_t kAYearOn = 1828832400;

TEST(ServiceChanges, WhatTheUpdatersWriteInEachMode) {
    const Mode modes[] = {
        {"ordinary", "", false, false, false, true, "PCHLYS", "PCHLY", "PCHLS", std::nullopt, 6},
        {"(a) only a recent Chrome", "a", false, false, false, true, "PCHLYS", "PCHLY", "PCHLS", std::nullopt, 6},
        {"(a) the identity fixed at release", "a", true, false, false, false, "-", "-", "-",
         Failure::too_many_requests, 1},
        {"(a) a year on", "a", false, false, false, true, "PCHLYS", "PCHLY", "PCHLS", std::nullopt, 6, true},
        {"(a) a year on, the identity fixed at release", "a", true, false, false, false, "-", "-", "-",
         Failure::too_many_requests, 1, true},
        {"(a4) at most four releases behind", "a4", false, false, false, true, "PCHLYS", "PCHLY", "PCHLS", std::nullopt, 6},
        {"(a4) a year on", "a4", false, false, false, true, "PCHLYS", "PCHLY", "PCHLS", std::nullopt, 6, true},
        {"(b) Chrome refused at the crumb", "b", false, false, false, true, "PCHLYS", "PCHLY", "PCHLS", std::nullopt, 8},
        {"(c) the cookie host's name blocked", "c", false, true, true, true, "PCHLYS", "PCHLY", "PCHLS", std::nullopt, 7},
        {"(c) no cookie host reachable", "c", false, true, false, false, "-", "-", "-", Failure::name_blocked, 1},
        {"(d) batch 404", "d", false, false, false, true, "PCHLYS", "PCHLY", "PCHLS", std::nullopt, 7},
        {"(d) batch 401", "d401", false, false, false, true, "PCHLYS", "PCHLY", "PCHLS", std::nullopt, 10},
        {"(e) batch and summary 404", "e", false, false, false, true, "PCHL", "PCHL", "PCHL", std::nullopt, 10},
        {"(f) 429 text/html on data", "f", false, false, false, false, "-", "-", "-", Failure::too_many_requests, 3},
        {"(g) range=7d refused", "g", false, false, false, true, "PCHLYS", "PCHLY", "PCHLS", std::nullopt, 7},
        {"(h) 1e400 in the batch", "h", false, false, false, true, "PCHLYS", "PCHLY", "PCHLS", std::nullopt, 6},
        {"(i) Invalid Crumb everywhere", "i", false, false, false, false, "-", "-", "-", Failure::unauthorized, 10},
    };
    std::printf("| mode | rate | KO | VOO | BRK-B | requests | told |\n|---|---|---|---|---|---|---|\n");
    for (const Mode& m : modes) {
        const std::int64_t now = m.a_year_on ? kAYearOn : kTwoYearsOn;
        std::vector<std::string> args = {"--now", std::to_string(now)};
        if (*m.mode) args.insert(args.end(), {"--mode", m.mode});
        StandIn standin(market(), args);
        YahooEndpoints endpoints = YahooEndpoints::from_base(standin.base());
        if (m.unresolvable_first) {
            // .invalid never resolves; the stand-in's home page stands for finance.yahoo.com.
            endpoints.cookie_url = "http://fc.invalid:" + std::to_string(standin.port()) + "/";
            if (m.second_cookie_host) endpoints.next_cookie_urls = {standin.base() + "/"};
        }
        auto transport = make_curl_transport();
        const std::vector<std::string> identities =
            m.fixed_identity ? std::vector<std::string>{kBrowserUserAgent} : std::vector<std::string>{};
        YahooClient client(*transport, endpoints, [now] { return now; }, identities);
        std::vector<std::chrono::milliseconds> pauses;
        client.set_pause([&](std::chrono::milliseconds ms) { pauses.push_back(ms); });

        FixedClock clock = FixedClock::japan(m.a_year_on ? DateTime{2027, 12, 15, 10, 0, 0} : DateTime{2028, 12, 13, 10, 0, 0});
        ASSERT_EQ(clock.unix_seconds_now(), now);
        testing::FakeUi ui;
        const Price rate = previous_close_rate(client, clock, ui);
        client.announce({Symbol{"KO"}, Symbol{"VOO"}, Symbol{"BRK-B"}}, QuoteFields::with_sector);
        const std::string ko = written(client, "KO"), voo = written(client, "VOO"), brk = written(client, "BRK-B");
        const std::string why = testing::failure_of([&] { client.quote(Symbol{"KO"}, QuoteFields::market); });

        EXPECT_EQ(rate.has_value(), m.rate) << m.name;
        EXPECT_EQ(ko, m.ko) << m.name;
        EXPECT_EQ(voo, m.voo) << m.name;
        EXPECT_EQ(brk, m.brk) << m.name;
        if (m.told) {
            EXPECT_EQ(why.rfind(market_texts::sentence(*m.told), 0), 0u) << m.name << ": " << why;
            // The rate box's second line says the same (the rate is the run's first request).
            ASSERT_EQ(ui.boxes().size(), 1u) << m.name;
            EXPECT_NE(ui.boxes()[0].text.find(market_texts::sentence(*m.told)), std::string::npos)
                << m.name << ": " << ui.boxes()[0].text;
        } else {
            EXPECT_EQ(why, "(no failure)") << m.name;
        }
        const std::size_t requests = client.requests_sent();
        EXPECT_LE(requests, m.at_most) << m.name << ": " << json(standin.requests()).dump();
        EXPECT_LE(standin.log()["max_in_flight"].get<int>(), 4) << m.name;
        if (std::string(m.mode) == "b") {
            EXPECT_EQ(pauses.size(), 1u) << "a short pause before the second identity";
            EXPECT_EQ(client.identity(), kBareUserAgent) << "the identity that got the crumb serves the run";
            const json timeline = standin.log()["timeline"];
            EXPECT_EQ(timeline.back()["headers"]["User-Agent"], kBareUserAgent);
        }
        std::string told = "-";
        for (const market_texts::Text& t : market_texts::kTexts) {
            if (why.rfind(t.sentence, 0) == 0) told = t.name;
        }
        std::printf("| %s | %s | %s | %s | %s | %zu | %s |\n", m.name, rate ? "written" : "blank", ko.c_str(),
                    voo.c_str(), brk.c_str(), requests, told.c_str());
    }
}

}  // namespace
}  // namespace tarnivex

namespace tarnivex {
namespace {

TEST(ServiceChanges, EachKindOfFailureHasADistinctJapaneseDescription) {
    std::set<std::string> names, sentences;
    for (const market_texts::Text& t : market_texts::kTexts) {
        EXPECT_TRUE(names.insert(t.name).second) << t.name;
        EXPECT_TRUE(sentences.insert(t.sentence).second) << t.name;
        const std::string s = t.sentence;
        EXPECT_NE(s.find("\xE3\x81"), std::string::npos) << t.name << ": Japanese";  // a hiragana
        EXPECT_EQ(s.rfind("\xE3\x80\x82"), s.size() - 3) << t.name << ": a whole sentence, ending in a full stop";
    }
}

// A certificate for 127.0.0.1 valid only between the two instants (seconds from now), written
// as PEM with its key, so a test can trust it and still see it refused for its dates alone.
void write_dated_certificate(const std::string& cert_path, const std::string& key_path, long from, long to) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), from);
    X509_gmtime_adj(X509_getm_notAfter(cert), to);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    X509_sign(cert, key, EVP_sha256());
    FILE* out = std::fopen(cert_path.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
    out = std::fopen(key_path.c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(cert);
    EVP_PKEY_free(key);
}

// A clock far off makes the service's certificates look expired or not yet valid: the user is
// told to set the computer's date and time, and the detail says what the clock reads.
TEST(ServiceChanges, ACertificateOutOfItsDatesNamesTheClock) {
    testing::TempDir dir;
    struct Case { const char* name; long from, to; };
    const Case cases[] = {{"expired (a clock in 2040)", -20 * 86400, -10 * 86400},
                          {"not yet valid (a clock in 2019)", 10 * 86400, 20 * 86400}};
    for (const Case& c : cases) {
        const std::string cert = dir.path() + "/dated.pem", key = dir.path() + "/dated-key.pem";
        write_dated_certificate(cert, key, c.from, c.to);
        StandIn tls(market(), {"--cert", cert, "--key", key});
        CurlOptions options;
        options.ca_file = cert;  // trusted: only its dates are wrong
        auto transport = make_curl_transport(options);
        YahooClient client(*transport, YahooEndpoints::from_base(tls.base("https")), [] { return kTwoYearsOn; });
        const std::string why = testing::failure_of([&] { client.daily_history(Symbol{"KO"}, "7d", "1d"); });
        EXPECT_EQ(why.rfind(market_texts::sentence(Failure::clock_wrong), 0), 0u) << c.name << ": " << why;
        EXPECT_NE(why.find("パソコンの日付と時刻を正しく合わせてから"), std::string::npos) << c.name;
        EXPECT_NE(why.find("which reads 2028-12-13 01:00 UTC"), std::string::npos) << c.name << ": " << why;
    }
}

// Each failure a user can meet over loopback, and the description it gives.
TEST(ServiceChanges, EachKindOfFailureSaysWhatItIs) {
    testing::TempDir dir;
    const std::string cert = dir.path() + "/cert.pem", key = dir.path() + "/key.pem";
    ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                           "subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " >/dev/null 2>&1").c_str()), 0);
    StandIn tls(market(), {"--cert", cert, "--key", key});
    StandIn plain(market());
    std::string closed;
    {
        StandIn gone(market());
        closed = gone.base();
    }
    struct Case { const char* name; std::string base; const char* fault; Failure told; };
    const Case cases[] = {
        {"an untrusted certificate (an inspecting proxy)", tls.base("https"), nullptr, Failure::tls_failed},
        {"nothing listening", closed, nullptr, Failure::unreachable},
        {"a route failing", plain.base(), "chart:503", Failure::route_failed},
        {"an answer that cannot be read", plain.base(), "chart:html", Failure::unreadable},
        {"no crumb in the crumb answer", plain.base(), "crumb:html", Failure::no_session},
        {"too many requests", plain.base(), "chart:429", Failure::too_many_requests},
        {"an unknown symbol", plain.base(), "chart:404", Failure::not_found},
    };
    for (const Case& c : cases) {
        plain.control("reset");
        if (c.fault) plain.control(std::string("fail?fault=") + c.fault);
        auto transport = make_curl_transport();
        YahooClient client(*transport, YahooEndpoints::from_base(c.base), [] { return kTwoYearsOn; });
        const std::string why = testing::failure_of([&] { client.daily_history(Symbol{"KO"}, "7d", "1d"); });
        // A sentence that names the symbol names the one asked for.
        EXPECT_EQ(why.rfind(fill(market_texts::sentence(c.told), {"KO"}), 0), 0u) << c.name << ": " << why;
        EXPECT_NE(why.find("\n詳細: Yahoo Finance: "), std::string::npos) << c.name << ": the detail follows";
        if (c.told == Failure::tls_failed) EXPECT_NE(why.find("issued by CN = 127.0.0.1"), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace tarnivex

namespace tarnivex {
namespace {

// A network that swallows what it is sent: a loopback port that listens and never accepts, so a
// connection is made and nothing ever answers. Closed when it goes.
struct BlackHole {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    std::string base;
    BlackHole() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(listen(fd, 64), 0);
        EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~BlackHole() { close(fd); }
};

// No network at all: each cookie host is waited out for its own short deadline, then the run's
// requests stop (two hosts swallowed what they were sent, and nothing ever answered), so the
// quote step that follows fails at once. The figures are printed (docs/figures.md), not asserted.
TEST(ServiceChanges, ABlackHoledNetworkEndsAfterTheCookieHosts) {
    const BlackHole hole, next_hole;
    YahooEndpoints endpoints = YahooEndpoints::from_base(hole.base);
    endpoints.next_cookie_urls = {next_hole.base + "/"};  // a second cookie host, as the real service has
    CurlOptions options;
    options.request_timeout_ms = 2000;  // the program's is 20 s, and the cookie hosts' own 5 s
    auto transport = make_curl_transport(options);
    YahooClient client(*transport, endpoints, [] { return kTwoYearsOn; });
    FixedClock clock = FixedClock::japan(DateTime{2028, 12, 13, 10, 0, 0});
    testing::FakeUi ui;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(previous_close_rate(client, clock, ui).has_value());
    const auto rate_done = std::chrono::steady_clock::now();
    client.announce({Symbol{"KO"}, Symbol{"VOO"}}, QuoteFields::with_sector);
    const auto quotes_done = std::chrono::steady_clock::now();
    EXPECT_EQ(client.requests_sent(), 3u)
        << "each cookie host waited out within its own deadline, the first once more within the whole; no further step";
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_NE(ui.boxes()[0].text.find(market_texts::sentence(Failure::unreachable)), std::string::npos)
        << ui.boxes()[0].text;
    std::printf("black-holed network, request deadline %ld ms: rate step %.2f s, quote step %.3f s, %zu request(s)\n",
                options.request_timeout_ms, std::chrono::duration<double>(rate_done - start).count(),
                std::chrono::duration<double>(quotes_done - rate_done).count(), client.requests_sent());
}

// A network slow on every answer, slower than the cookie hosts' own deadline but within the
// whole one, is not a black hole: the first cookie host is asked once more within the whole
// deadline, and the rate comes.
TEST(ServiceChanges, ANetworkSlowOnEveryAnswerStillOpensTheSession) {
    StandIn standin(market(), {"--latency-ms", "1200"});
    YahooEndpoints endpoints = YahooEndpoints::from_base(standin.base());
    endpoints.next_cookie_urls = {standin.base() + "/home"};  // a second cookie host, as the real service has
    CurlOptions options;
    options.request_timeout_ms = 5000;
    auto transport = make_curl_transport(options);
    YahooClient client(*transport, endpoints, [] { return kTwoYearsOn; });
    client.set_cookie_deadline(std::chrono::milliseconds(400));
    FixedClock clock = FixedClock::japan(DateTime{2028, 12, 13, 10, 0, 0});
    testing::FakeUi ui;
    EXPECT_TRUE(previous_close_rate(client, clock, ui).has_value());
    EXPECT_TRUE(ui.boxes().empty()) << ui.boxes().front().text;
    EXPECT_EQ(client.requests_sent(), 6u)
        << "two short cookie waits, the first host again, then the rate's crumb, chart and quote as always";
}

// The cookie host answers, the API hosts swallow what they are sent: the crumb is asked of each
// API host once, then the session cannot be opened and the quote step fails at once.
TEST(ServiceChanges, SwallowedApiHostsCostOneWaitEach) {
    const BlackHole first_hole, other_hole;
    const std::string& first = first_hole.base;
    const std::string& other = other_hole.base;
    StandIn standin(market());
    YahooEndpoints endpoints = YahooEndpoints::from_base(standin.base());
    endpoints.crumb_url = first + "/v1/test/getcrumb";
    endpoints.api_base = first;
    endpoints.other_api_base = other;
    CurlOptions options;
    options.request_timeout_ms = 1000;  // the program's is 20 s
    auto transport = make_curl_transport(options);
    YahooClient client(*transport, endpoints, [] { return kTwoYearsOn; });
    FixedClock clock = FixedClock::japan(DateTime{2028, 12, 13, 10, 0, 0});
    testing::FakeUi ui;
    EXPECT_FALSE(previous_close_rate(client, clock, ui).has_value());
    client.announce({Symbol{"KO"}, Symbol{"VOO"}}, QuoteFields::with_sector);
    const std::string why = testing::failure_of([&] { client.quote(Symbol{"KO"}, QuoteFields::market); });
    EXPECT_EQ(client.requests_sent(), 3u) << "the cookie, then the crumb of each API host waited out";
    EXPECT_EQ(why.rfind(market_texts::sentence(Failure::unreachable), 0), 0u) << why;
}

// The session answered, then both API hosts swallow the history: the run stops for a dead network
// only when nothing has answered for the quiet period; otherwise the next step asks again.
TEST(ServiceChanges, TwoSwallowingHostsStopTheRunOnlyAfterAQuiet) {
    struct Case { const char* name; std::chrono::milliseconds quiet; std::size_t after_history; };
    const Case cases[] = {
        {"the session answered within the quiet period: the run goes on", kDeadNetworkQuiet, 4u + 2u},
        {"nothing answered for the quiet period: later steps end at once", std::chrono::milliseconds(500), 4u},
    };
    for (const Case& c : cases) {
        const BlackHole first_hole, other_hole;
        StandIn standin(market());
        YahooEndpoints endpoints = YahooEndpoints::from_base(standin.base());
        endpoints.api_base = first_hole.base;
        endpoints.other_api_base = other_hole.base;
        CurlOptions options;
        options.request_timeout_ms = 1000;
        auto transport = make_curl_transport(options);
        YahooClient client(*transport, endpoints, [] { return kTwoYearsOn; });
        client.set_dead_network_quiet(c.quiet);
        const std::string history = testing::failure_of([&] { client.daily_history(Symbol{"KO"}, "7d", "1d"); });
        EXPECT_EQ(history.rfind(market_texts::sentence(Failure::unreachable), 0), 0u) << c.name << ": " << history;
        EXPECT_EQ(client.requests_sent(), 4u) << c.name << ": cookie, crumb, the history of each API host";
        testing::failure_of([&] { client.daily_history(Symbol{"BRK-B"}, "7d", "1d"); });
        EXPECT_EQ(client.requests_sent(), c.after_history) << c.name;
    }
}

}  // namespace
}  // namespace tarnivex

namespace tarnivex {
namespace {

// The identity of the date through the real client, against the stand-in refusing any browser
// more than four releases behind its own calendar, every two months from 2025-03 to 2028-12.
TEST(ServiceChanges, TheDatesIdentityIsAnsweredOverTheCalendar) {
    const std::int64_t from = 1740787200, to = 1861920000;  // 2025-03-01, 2029-01-01
    const std::int64_t step = 61 * 86'400;
    for (std::int64_t now = from; now < to; now += step) {
        StandIn standin(market(), {"--now", std::to_string(now), "--mode", "a4"});
        auto transport = make_curl_transport();
        YahooClient client(*transport, YahooEndpoints::from_base(standin.base()), [now] { return now; });
        const std::string why = testing::failure_of([&] { client.daily_history(Symbol{"KO"}, "7d", "1d"); });
        EXPECT_EQ(why, "(no failure)") << now << " as " << client.identity();
        EXPECT_EQ(client.requests_sent(), 3u) << now << ": cookie, crumb, history, as the first identity";
    }
}

}  // namespace
}  // namespace tarnivex
