// The client over a scripted transport: what needs no server to show.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>

#include "common/error.hpp"
#include "market/browser_identity.hpp"
#include "market/messages.hpp"
#include "market/yahoo_client.hpp"
#include "loopback_support.hpp"

namespace tarnivex {
namespace {

// Answers each request with the next scripted response, and keeps the URLs asked for.
class ScriptedTransport : public HttpTransport {
public:
    using HttpTransport::get_all;
    // Consumed front-first, one response per request; once it is empty the next request throws
    // std::logic_error, which is not a MarketError, so any request a test did not foresee makes
    // that test fail instead of being swallowed by an EXPECT_THROW.
    std::deque<HttpResponse> script;
    // Every URL in the order asked, including one that found the script empty, because the URL is
    // recorded before the emptiness check.
    std::vector<std::string> asked;
    // Answers the batch in request order and ignores the StopWhen, so nothing is ever cut short
    // here.
    std::vector<HttpResponse> get_all(const std::vector<HttpRequest>& requests, const StopWhen&) override {
        std::vector<HttpResponse> out;
        for (const HttpRequest& r : requests) {
            asked.push_back(r.url);
            if (script.empty()) throw std::logic_error("unscripted request " + r.url);
            out.push_back(script.front());
            script.pop_front();
        }
        return out;
    }
    // Holds no cookies of its own: cookies reach the client only through Set-Cookie headers in the
    // scripted responses.
    void clear_cookies() override {}
};

// Builds a response marked as received with the given status and body; the final URL defaults to
// the data host, and the consent test passes another host to show where a request ended up.
HttpResponse answer(long status, std::string body, std::string final_url = "https://query1.finance.yahoo.com/") {
    HttpResponse r;
    r.received = true;
    r.status = status;
    r.body = std::move(body);
    r.final_url = std::move(final_url);
    return r;
}

// Text is trimmed of spaces and tabs and upper-cased, so "  brk-b\t" becomes "BRK-B"; empty, blank
// and date cells are rejected with a MarketError whose message names the value.
TEST(YahooClientHandle, TrimmedUpperCasedTextElseAFailureNamingTheValue) {
    ScriptedTransport transport;
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
    EXPECT_EQ(client.make_handle(CellValue("  brk-b\t")).text, "BRK-B");
    // A code typed as a number is asked for as the number it shows.
    EXPECT_EQ(client.make_handle(CellValue(7203.0)).text, "7203");
    // A fractional number keeps its fraction, and on the next line -3.0 keeps its sign but drops
    // ".0".
    EXPECT_EQ(client.make_handle(CellValue(1234.5)).text, "1234.5");
    EXPECT_EQ(client.make_handle(CellValue(-3.0)).text, "-3");
    // named is text the failure message must contain: the word empty, the blank text in quotes, or
    // the date written as year-month-day.
    struct Case { const char* name; CellValue value; const char* named; };
    const Case cases[] = {
        {"empty", CellValue(), "empty"},
        {"blank text", CellValue("   "), "\"   \""},
        {"date", CellValue(DateTime::date(2026, 3, 2)), "2026-03-02"},
    };
    // Each case must throw; reaching ADD_FAILURE means make_handle returned a handle for a value
    // it should refuse.
    for (const Case& c : cases) {
        try {
            client.make_handle(c.value);
            ADD_FAILURE() << c.name;
        } catch (const MarketError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.name << ": " << e.what();
        }
    }
    EXPECT_TRUE(transport.asked.empty()) << "making a handle never talks to the service";
}

TEST(YahooClientSession, ConsentRedirectIsADistinctFailure) {
    ScriptedTransport transport;
    // Status 200, but the final URL is on a consent host, which the client must report as its own
    // failure and not as a bad cookie.
    transport.script.push_back(answer(200, "<html>consent</html>", "https://guce.yahoo.com/consent?x=1"));
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
    try {
        client.quote(Symbol{"KO"}, QuoteFields::market);
        ADD_FAILURE() << "accepted";
    } catch (const MarketError& e) {
        EXPECT_NE(std::string(e.what()).find("consent required"), std::string::npos) << e.what();
    }
    // Only the cookie request is made; with a one-response script a crumb request would throw
    // logic_error and fail the test.
    EXPECT_EQ(transport.asked, std::vector<std::string>{"https://fc.yahoo.com/"});
}

TEST(YahooClientSession, CrumbAnswersThatAreNoCrumb) {
    // Three crumb bodies that must each be refused: empty, markup, and text with a space.
    for (const char* body : {"", "<html>", "two words"}) {
        ScriptedTransport transport;
        // A 404 still carries the A3 cookie, so the session gets as far as asking for a crumb.
        HttpResponse cookie = answer(404, "");
        cookie.headers.emplace_back("Set-Cookie", "A3=cookie123; Path=/");
        transport.script.push_back(cookie);
        transport.script.push_back(answer(200, body));
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
        EXPECT_THROW(client.quote(Symbol{"KO"}, QuoteFields::market), MarketError) << body;
        EXPECT_THROW(client.daily_history(Symbol{"KO"}, "7d", "1d"), MarketError) << body;
        // Two requests in all: the cookie and the crumb of the first call; the failing
        // daily_history asks nothing new, or the exhausted script would have thrown logic_error
        // instead of MarketError.
        EXPECT_EQ(transport.asked.size(), 2u) << "no data request without a session: " << body;
    }
}

// A cookie-host answer carrying one A3 cookie; the 404 status does not stop the cookie from being
// taken, as the crumb tests show.
HttpResponse with_cookie(const std::string& value) {
    HttpResponse r = answer(404, "");
    r.headers.emplace_back("Set-Cookie", "A3=" + value + "; Path=/");
    return r;
}

// Returns the MarketError message, or "(no failure)" when the quote succeeds; any other exception,
// such as the scripted transport's logic_error, propagates to the test.
std::string failure_of_quote(YahooClient& client) {
    try {
        client.quote(Symbol{"KO"}, QuoteFields::market);
    } catch (const MarketError& e) {
        return e.what();
    }
    return "(no failure)";
}

// Checks only the byte pattern: each lead byte fixes a length of 1 to 4, and each following byte
// must be a continuation byte of the form 10xxxxxx.
bool valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The length comes from the high bits: 0xC3 >> 5 is 6, giving 2 bytes; 0xE3 >> 4 is 14,
        // giving 3; any other non-ASCII lead gives 0, which is rejected.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Catches a letter cut short at the end, for example a text ending in a lone 0xC3, which
        // needs 2 bytes but has 1.
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// Wraps the text in the service's JSON error shape without escaping it; every caller here passes
// text with no quote or backslash.
std::string service_error(const std::string& description) {
    return R"({"finance":{"result":null,"error":{"code":"Error","description":")" + description + R"("}}})";
}

TEST(YahooClientDescriptions, SecretsAreMaskedWhateverTheyAre) {
    // "hidden" is found again inside "(hidden)": masking reads the text once.
    struct Case { const char* cookie; const char* crumb; };
    // Secrets that equal, contain or repeat the mask text. With the cookie "hidden", one pass
    // turns "saw hidden and crumbXYZ again" into "saw (hidden) and (hidden) again"; a second pass
    // would find "hidden" inside "(hidden)" and nest it.
    const Case cases[] = {{"hidden", "crumbXYZ"}, {"cookieABC", "hidden"}, {"idde", "(hidden)"}, {"hiddenhidden", "hidden"}};
    for (const Case& c : cases) {
        ScriptedTransport transport;
        // A 5xx is asked once more of the other host: the same answer twice, from the batch, the
        // summary and the chart in turn.
        const HttpResponse echo = answer(500, service_error(std::string("saw ") + c.cookie + " and " + c.crumb + " again"));
        // After the cookie and the crumb come six failing answers: the batch, the summary and the
        // chart, each asked of both hosts; a seventh data request would exhaust the script.
        transport.script = {with_cookie(c.cookie), answer(200, c.crumb), echo, echo, echo, echo, echo, echo};
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
        const std::string why = failure_of_quote(client);
        EXPECT_NE(why.find("saw (hidden) and (hidden) again"), std::string::npos) << c.cookie << ": " << why;
    }
}

// The description is masked before it is cut to 200 bytes, and the cut never splits a UTF-8
// letter.
TEST(YahooClientDescriptions, MaskedFirstThenCutAtACharacter) {
    struct Case { const char* name; std::string description; std::string shown; };
    const std::string a199(199, 'a');
    // Traced: 199 bytes plus a 2-byte letter would make 201, so the letter is dropped; 199 a's
    // plus "b" is exactly 200, so the 3-byte letter goes; 195 a's plus the 8-byte "(hidden)" is
    // cut to "(hidd", whereas cutting first would have left "SECRE" visible.
    const Case cases[] = {
        {"199 bytes and a two-byte letter", a199 + "\xC3\xA9" "and more", a199},
        {"200 bytes and a three-byte letter", a199 + "b\xE3\x81\x82", a199 + "b"},
        {"a secret across the cut", std::string(195, 'a') + "SECRETCRUMB tail", std::string(195, 'a') + "(hidd"},
        {"short", "short \xC3\xA9", "short \xC3\xA9"},
    };
    for (const Case& c : cases) {
        ScriptedTransport transport;
        const HttpResponse down = answer(503, service_error(c.description));
        // The crumb is the secret, and the description in each case may carry it.
        transport.script = {with_cookie("cookie123"), answer(200, "SECRETCRUMB"), down, down, down, down, down, down};
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
        const std::string why = failure_of_quote(client);
        EXPECT_TRUE(valid_utf8(why)) << c.name;
        // The shown part of the service's description appears in the message between parentheses.
        EXPECT_NE(why.find("(" + c.shown + ")"), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(why.find("SECRE"), std::string::npos) << c.name << ": no part of the secret shows";
        // Index 0 is the cookie, 1 the crumb, 2 the batch on query1, 3 the same batch on query2;
        // the last request is the chart on query2.
        EXPECT_EQ(transport.asked[3].rfind("https://query2.finance.yahoo.com/v7/finance/quote?", 0), 0u);
        EXPECT_EQ(transport.asked.back().rfind("https://query2.finance.yahoo.com/v8/finance/chart/KO?", 0), 0u)
            << "the batch, then the summary, then the chart, each of both hosts";
    }
}

}  // namespace
}  // namespace tarnivex

namespace tarnivex {
namespace {

// With no user setting and no installed browser, the first identity is the Windows Chrome one at
// chrome_major_at, and the second is always the bare user agent.
TEST(BrowserIdentity, FollowsChromesPublishedCalendar) {
    // Chrome 160 reaches stable on 2026-12-15 (two-weekly since 153 on 2026-09-08), 186 a year
    // later, 212 two years later; the identity speaks as one release behind. Wednesdays, 10:00
    // in Japan, unless the name says otherwise.
    struct Case { const char* name; std::int64_t now; int newest; int major; };
    // In the 2020 case newest and major are both 133: before the table's second row there is no
    // older release to fall back to, so the identity does not step back.
    const Case cases[] = {
        {"this release's month", 1797382800, 160, 159},
        {"a year on", 1828832400, 186, 185},
        {"two years on", 1860282000, 212, 211},
        {"a clock in 2020", 1577836800, 133, 133},
        {"the day before Chrome 145 (2026-02-09 UTC)", 1770595200, 144, 143},
        {"Chrome 145's day (2026-02-10 UTC)", 1770681600, 145, 144},
        {"the day before Chrome 153 (2026-09-07 UTC)", 1788739200, 152, 151},
        {"Chrome 153's day (2026-09-08 UTC)", 1788825600, 153, 152},
        {"two weeks after it (2026-09-22 UTC)", 1790035200, 154, 153},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(newest_chrome_at(c.now), c.newest) << c.name;
        EXPECT_EQ(chrome_major_at(c.now), c.major) << c.name;
        // No setting and no installed browsers, so only the clock decides the identity.
        const std::vector<std::string> ids = identities_for_run(std::nullopt, {}, c.now);
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[0], "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" +
                              std::to_string(c.major) + ".0.0.0 Safari/537.36") << c.name;
        EXPECT_EQ(ids[1], kBareUserAgent);
    }
}

TEST(BrowserIdentity, NeverStepsBackAndStaysOneOrTwoReleasesBehind) {
    // Every hour from 2025-02-01 to 2028-12-31: the table's every row and the two-weekly years after.
    const std::int64_t from = 1738368000, to = 1861920000;
    int last = 0;
    // Hourly steps over the table's span and beyond; ASSERT ends the loop at the first step back
    // so one fault is not repeated thousands of times.
    for (std::int64_t now = from; now <= to; now += 3600) {
        const int major = chrome_major_at(now);
        ASSERT_GE(major, last) << "stepped back at " << now;
        last = major;
        const int behind = newest_chrome_at(now) - major;
        // Only in Chrome 133's first month is there no older release of the table to speak as.
        const bool first_month = now < release_seconds(kChromeStableDates[1]);
        EXPECT_GE(behind, first_month ? 0 : 1) << now;
        EXPECT_LE(behind, 2) << now;
    }
    // The table as published: one major after another, in date order.
    for (std::size_t i = 1; i < std::size(kChromeStableDates); ++i) {
        EXPECT_EQ(kChromeStableDates[i].major, kChromeStableDates[i - 1].major + 1);
        EXPECT_GT(release_seconds(kChromeStableDates[i]), release_seconds(kChromeStableDates[i - 1]));
        EXPECT_EQ(newest_chrome_at(release_seconds(kChromeStableDates[i])), kChromeStableDates[i].major);
        EXPECT_EQ(newest_chrome_at(release_seconds(kChromeStableDates[i]) - 1), kChromeStableDates[i - 1].major);
    }
}

// The precedence tested: a non-empty user setting as given; otherwise an installed browser no more
// than kInstalledBehindAtMost majors behind, the newest such and the first listed on a tie;
// otherwise the date's Chrome one release behind.
TEST(BrowserIdentity, TheUsersSettingThenAnInstalledBrowserKeptUpToDate) {
    const std::int64_t now = 1860282000;  // two years on: Chrome 212 the newest
    const int newest = newest_chrome_at(now);
    const int firefox = newest_firefox_at(now);
    using B = InstalledBrowser;
    using K = BrowserKind;
    struct Case { const char* name; std::optional<std::string> given; std::vector<B> installed; std::string sent; };
    const Case cases[] = {
        {"the user's own, as given", std::string("Mozilla/5.0 (X11; Linux x86_64) Firefox/190.0"),
         {{K::windows_edge, newest}}, "Mozilla/5.0 (X11; Linux x86_64) Firefox/190.0"},
        {"an empty setting is none", std::string(""), {}, chrome_user_agent(newest - 1)},
        {"Edge at the oldest release accepted", std::nullopt, {{K::windows_edge, newest - kInstalledBehindAtMost}},
         edge_user_agent(newest - kInstalledBehindAtMost)},
        {"Edge one older than that: the date's Chrome", std::nullopt,
         {{K::windows_edge, newest - kInstalledBehindAtMost - 1}}, chrome_user_agent(newest - 1)},
        {"Chrome newer than Edge", std::nullopt, {{K::windows_edge, newest - 3}, {K::windows_chrome, newest}},
         chrome_user_agent(newest)},
        {"Edge and Chrome alike: the first", std::nullopt, {{K::windows_edge, newest}, {K::windows_chrome, newest}},
         edge_user_agent(newest)},
        {"a browser ahead of the calendar", std::nullopt, {{K::windows_edge, newest + 3}}, edge_user_agent(newest + 3)},
        {"Chromium on Linux", std::nullopt, {{K::linux_chrome, newest - 1}}, linux_chrome_user_agent(newest - 1)},
        {"Firefox by its own calendar", std::nullopt, {{K::linux_chrome, newest - 9}, {K::linux_firefox, firefox}},
         linux_firefox_user_agent(firefox)},
        {"an old Firefox ESR", std::nullopt, {{K::linux_firefox, firefox - 12}}, chrome_user_agent(newest - 1)},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> ids = identities_for_run(c.given, c.installed, now);
        EXPECT_EQ(ids.front(), c.sent) << c.name;
        EXPECT_EQ(ids.back(), kBareUserAgent) << c.name;
    }
    // Fixed strings: the Edge form adds an Edg token after the Chrome one, and the Linux Firefox
    // form carries rv and a fixed Gecko date token.
    EXPECT_EQ(edge_user_agent(178), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                    "Chrome/178.0.0.0 Safari/537.36 Edg/178.0.0.0");
    EXPECT_EQ(linux_firefox_user_agent(150), "Mozilla/5.0 (X11; Linux x86_64; rv:150.0) Gecko/20100101 Firefox/150.0");
}

TEST(BrowserIdentity, VersionsAsTheBrowsersWriteThem) {
    struct Case { const char* text; std::optional<int> major; };
    // A version is read as a whole: "131x" and "abc" give no major, while a dotted version gives
    // its first number.
    const Case versions[] = {{"131.0.2903.112", 131}, {"abc", std::nullopt}, {"131x", std::nullopt}};
    for (const Case& c : versions) EXPECT_EQ(major_of_version(c.text), c.major) << c.text;
    // A version printed by a browser is found after its name; trailing text such as "esr" or a
    // build note does not stop 128 or 131 from being read, and output with no version gives none.
    const Case outputs[] = {
        {"Chromium 131.0.6778.85 built on Debian GNU/Linux 12 (bookworm)\n", 131},
        {"Google Chrome 158.0.7012.3 \n", 158},
        {"Mozilla Firefox 128.5.0esr\n", 128},
        {"", std::nullopt},
        {"chromium: cannot open display", std::nullopt},
    };
    for (const Case& c : outputs) EXPECT_EQ(major_in_version_output(c.text), c.major) << c.text;
    // Only Version in the [App] section counts: the Gecko section's 999 is ignored, and with no
    // [App] section there is no major; CRLF line ends are accepted.
    const Case inis[] = {
        {"[App]\r\nVendor=Mozilla\r\nName=Firefox\r\nVersion=140.6.0\r\nBuildID=2026\r\n", 140},
        {"[Gecko]\nVersion=999.0\n[App]\nName=Firefox\nVersion=150.0.1\n", 150},
        {"[Gecko]\nVersion=999.0\n", std::nullopt},
    };
    for (const Case& c : inis) EXPECT_EQ(major_in_application_ini(c.text), c.major) << c.text;
}

TEST(YahooClientSession, ATooManyRequestsCookieStopsTheRun) {
    ScriptedTransport transport;
    // A 429 on the very first cookie request ends the run; the failure begins with the
    // too_many_requests sentence.
    transport.script.push_back(answer(429, "Too Many Requests"));
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
    const std::string why = failure_of_quote(client);
    EXPECT_EQ(why.rfind(market_texts::sentence(market_texts::Failure::too_many_requests), 0), 0u) << why;
    EXPECT_EQ(transport.asked, std::vector<std::string>{"https://fc.yahoo.com/"}) << "no crumb asked after it";
    // The second call gives the same text without asking anything; the exhausted script would have
    // thrown otherwise.
    EXPECT_EQ(failure_of_quote(client), why);
}

TEST(YahooClientDescriptions, ACookieIsMaskedWhateverTheCaseOfItsHeader) {
    // HTTP/2 spells every header name in lower case.
    for (const char* name : {"Set-Cookie", "set-cookie", "SET-COOKIE"}) {
        ScriptedTransport transport;
        HttpResponse cookie = answer(404, "");
        // The cookie's value runs from after "A3=" up to the semicolon, here
        // "d=AQABBSecretCookieValue", and that whole value is what must not show.
        cookie.headers.emplace_back(name, "A3=d=AQABBSecretCookieValue; Path=/");
        const HttpResponse echo = answer(500, service_error("saw d=AQABBSecretCookieValue"));
        transport.script = {cookie, answer(200, "crumb1234"), echo, echo, echo, echo, echo, echo};
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
        const std::string why = failure_of_quote(client);
        EXPECT_EQ(why.find("SecretCookie"), std::string::npos) << name << ": " << why;
        EXPECT_NE(why.find("saw (hidden)"), std::string::npos) << name << ": " << why;
    }
}

// Answers every request as the handler says; counts them.
class AnsweringTransport : public HttpTransport {
public:
    using HttpTransport::get_all;
    // Called once per request in order; it must be set before the client makes its first request.
    std::function<HttpResponse(const HttpRequest&)> handler;
    // Whole requests are kept, so tests can read the deadline and headers each was sent with.
    std::vector<HttpRequest> asked;
    std::vector<HttpResponse> get_all(const std::vector<HttpRequest>& requests, const StopWhen&) override {
        std::vector<HttpResponse> out;
        for (const HttpRequest& r : requests) {
            asked.push_back(r);
            out.push_back(handler(r));
        }
        return out;
    }
    void clear_cookies() override {}
};

TEST(YahooClientDescriptions, MaskingCostsOnlyWhatIsShown) {
    // 3,000 cookies and a description of 1 MiB: masked only as far as it is shown.
    HttpResponse cookies = answer(404, "");
    cookies.headers.emplace_back("Set-Cookie", "A3=value9999; Path=/");
    // Cookies C0 to C2999 carry value10000 to value12999, so the value10001 appended to the
    // description is C1's value, placed far beyond the cut.
    for (int i = 0; i < 3000; ++i) cookies.headers.emplace_back("Set-Cookie", "C" + std::to_string(i) + "=value" + std::to_string(10000 + i));
    const HttpResponse error = answer(500, service_error(std::string(1 << 20, 'v') + "value10001"));
    AnsweringTransport transport;
    // Cookie and crumb by URL; every data request, six in all, gets the same large error.
    transport.handler = [&](const HttpRequest& r) {
        if (r.url.find("fc.yahoo.com") != std::string::npos) return cookies;
        if (r.url.find("getcrumb") != std::string::npos) return answer(200, "crumb1234");
        return error;
    };
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
    const auto start = std::chrono::steady_clock::now();
    const std::string why = failure_of_quote(client);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("masking: 3,000 cookies, six answers with a 1 MiB description: %.1f ms\n", ms);
    EXPECT_NE(why.find(std::string(100, 'v')), std::string::npos) << "the shown part of the service's text";
    // The message stays small: the description is cut long before the 1 MiB of v's ends.
    EXPECT_LT(why.size(), 1000u);
}

TEST(YahooClientSession, ThreeCrumbRequestsAtMostThenTheIdentityIsNamedRefused) {
    AnsweringTransport transport;
    int crumbs = 0;
    // Every crumb answer is a refusal in text; every other request, the cookie ones included, gets
    // a fresh A3 cookie.
    transport.handler = [&](const HttpRequest& r) {
        if (r.url.find("getcrumb") != std::string::npos) {
            ++crumbs;
            return answer(200, "Edge: Too Many Requests");
        }
        return with_cookie("cookie123");
    };
    // A fixed clock and four explicit identities; the fourth is never reached, because crumbs stop
    // at kMaxCrumbRequests.
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return std::int64_t{1860282000}; },
                       {"Mozilla/5.0 (A)", "Mozilla/5.0 (B)", "Mozilla/5.0 (C)", "Mozilla/5.0 (D)"});
    std::vector<std::chrono::milliseconds> pauses;
    // Records the pauses instead of sleeping, so the test runs at once.
    client.set_pause([&](std::chrono::milliseconds ms) { pauses.push_back(ms); });
    const std::string why = failure_of_quote(client);
    EXPECT_EQ(crumbs, kMaxCrumbRequests);
    // Three crumb attempts give two pauses: one between each identity and the next, none after the
    // last.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(2, kIdentityPause));
    EXPECT_EQ(why.rfind(market_texts::sentence(market_texts::Failure::identity_refused), 0), 0u) << why;
    EXPECT_EQ(client.identity(), "Mozilla/5.0 (C)");
    // Each new identity asks its own cookie first (of the host that gave the last), then the crumb.
    const char* const spoken[] = {"Mozilla/5.0 (A)", "Mozilla/5.0 (B)", "Mozilla/5.0 (C)"};
    ASSERT_EQ(transport.asked.size(), 6u);
    for (std::size_t i = 0; i < transport.asked.size(); ++i) {
        // Even indices are cookie requests and odd ones crumb requests; the front header carries
        // the identity, which changes every two requests, A, then B, then C.
        EXPECT_EQ(transport.asked[i].url, i % 2 == 0 ? "https://fc.yahoo.com/" : "https://query1.finance.yahoo.com/v1/test/getcrumb");
        EXPECT_EQ(transport.asked[i].headers.front().second, spoken[i / 2]) << i;
    }
    // A later call repeats the refusal without a new crumb request, leaving the count at the
    // maximum.
    EXPECT_EQ(failure_of_quote(client), why) << "the run asks no more";
    EXPECT_EQ(crumbs, kMaxCrumbRequests);
}

}  // namespace
}  // namespace tarnivex

namespace tarnivex {
namespace {

// A response left not received, with only a failure kind and an error text, as the transport
// reports a request that got no answer.
HttpResponse network_failure(NetworkFailure kind) {
    HttpResponse r;
    r.failure = kind;
    r.error = "failed";
    return r;
}

// The first cookie host failing each way a user meets: the service's own next cookie host is
// asked, with the cookie host's short deadline, and the run is priced.
TEST(YahooClientSession, TheNextCookieHostWheneverTheFirstFails) {
    // The 503 carries a cookie named B, not A3, so it counts as answered without the session
    // cookie, the same as the 404.
    HttpResponse no_cookie = answer(404, "<html>Not Found</html>");
    HttpResponse down = answer(503, "<html>Service Unavailable</html>");
    down.headers.emplace_back("Set-Cookie", "B=x; Path=/");
    struct Case { const char* name; HttpResponse first; };
    const Case cases[] = {
        {"answered without the cookie", no_cookie},
        {"answered 503 without the cookie", down},
        {"its name does not resolve", network_failure(NetworkFailure::name_not_resolved)},
        {"the connection refused", network_failure(NetworkFailure::connection)},
        {"nothing answering", network_failure(NetworkFailure::timed_out)},
    };
    for (const Case& c : cases) {
        AnsweringTransport transport;
        // The first cookie host fails in the case's way; the second gives the cookie, then a crumb
        // and a quote follow, so the quote must succeed.
        transport.handler = [&](const HttpRequest& r) {
            if (r.url == "https://fc.yahoo.com/") return c.first;
            if (r.url == "https://finance.yahoo.com/") return with_cookie("cookie123");
            if (r.url.find("getcrumb") != std::string::npos) return answer(200, "crumb1234");
            return answer(200, R"({"quoteResponse":{"result":[{"symbol":"KO","regularMarketPrice":70.12}],"error":null}})");
        };
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
        EXPECT_EQ(failure_of_quote(client), "(no failure)") << c.name;
        ASSERT_GE(transport.asked.size(), 3u) << c.name;
        EXPECT_EQ(transport.asked[0].url, "https://fc.yahoo.com/") << c.name;
        EXPECT_EQ(transport.asked[1].url, "https://finance.yahoo.com/") << c.name;
        // Both cookie requests carry kCookieDeadline; the crumb's zero deadline leaves the
        // transport's own deadline in force.
        for (int i : {0, 1}) EXPECT_EQ(transport.asked[i].deadline, kCookieDeadline) << c.name;
        EXPECT_EQ(transport.asked[2].deadline, std::chrono::milliseconds(0)) << c.name << ": the crumb has the transport's";
    }
}

// A scripted run of one host swallowing or failing: a swallowed request is asked of the other
// host, the host that swallowed it or failed in itself is asked last from then on, and the run
// stops only when two hosts swallowed and nothing answered for the quiet period.
TEST(YahooClientNetwork, OneLostRequestIsOneLostRequest) {
    const std::string q1 = "https://query1.finance.yahoo.com", q2 = "https://query2.finance.yahoo.com";
    const std::string batch = R"({"quoteResponse":{"result":[{"symbol":"KO","regularMarketPrice":70.12},{"symbol":"VOO","regularMarketPrice":626.5}],"error":null}})";
    // seconds_each is added to the fake clock per swallowed request; stops says whether every
    // later step must end at once.
    struct Case { const char* name; HttpResponse q1_data; bool q2_swallows; int seconds_each; bool stops; };
    const Case cases[] = {
        {"query1 swallows the batch", network_failure(NetworkFailure::timed_out), false, 20, false},
        {"query1 answers 503", answer(503, "{}"), false, 0, false},
        {"both swallow, the crumb 40 s ago", network_failure(NetworkFailure::timed_out), true, 20, true},
        {"both swallow, each within 3 s", network_failure(NetworkFailure::timed_out), true, 3, false},
    };
    for (const Case& c : cases) {
        // The fake clock starts at zero and moves only when a host swallows a request.
        auto now = std::chrono::steady_clock::time_point{};
        AnsweringTransport transport;
        transport.handler = [&](const HttpRequest& r) {
            if (r.url.find("fc.yahoo.com") != std::string::npos) return with_cookie("cookie123");
            if (r.url.find("getcrumb") != std::string::npos) return answer(200, "crumb1234");
            const bool first = r.url.rfind(q1, 0) == 0;
            // Swallowing is a request with no answer: a q1_data that was never received, or any
            // data request to query2 when q2_swallows.
            if ((first && !c.q1_data.received) || (!first && c.q2_swallows)) {
                now += std::chrono::seconds(c.seconds_each);
                return network_failure(NetworkFailure::timed_out);
            }
            return first ? c.q1_data : answer(200, batch);
        };
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
        client.set_ticks([&] { return now; });
        // The first announce makes the cookie request, the crumb request, the batch on query1 and,
        // after query1 fails or swallows, the same batch on query2.
        client.announce({Symbol{"KO"}}, QuoteFields::market);
        const std::size_t first_step = transport.asked.size();
        ASSERT_GE(first_step, 4u) << c.name << ": the batch of each host";
        EXPECT_EQ(transport.asked[2].url.rfind(q1 + "/v7/", 0), 0u) << c.name;
        EXPECT_EQ(transport.asked[3].url.rfind(q2 + "/v7/", 0), 0u) << c.name << ": the same of the other host";
        // The second announce shows what the first failure left behind.
        client.announce({Symbol{"VOO"}}, QuoteFields::market);
        // Both hosts swallowed and 40 s of fake time passed, so the run stops; at 3 s each only 6
        // s pass and the run goes on.
        if (c.stops) {
            EXPECT_EQ(transport.asked.size(), first_step) << c.name << ": every later step ends at once";
            EXPECT_EQ(testing::failure_of([&] { client.quote(Symbol{"VOO"}, QuoteFields::market); })
                          .rfind(market_texts::sentence(market_texts::Failure::unreachable), 0), 0u) << c.name;
        } else if (!c.q2_swallows) {
            // Query2 answered, and query1 failed in itself, so query1 now comes last and this step
            // asks only query2.
            ASSERT_EQ(transport.asked.size(), first_step + 1) << c.name;
            EXPECT_EQ(transport.asked.back().url.rfind(q2 + "/v7/", 0), 0u) << c.name << ": the failed host asked last";
            EXPECT_EQ(testing::failure_of([&] { client.quote(Symbol{"VOO"}, QuoteFields::market); }), "(no failure)") << c.name;
        } else {
            EXPECT_GT(transport.asked.size(), first_step) << c.name << ": the run goes on";
        }
    }
}

}  // namespace
}  // namespace tarnivex
