// The client over a scripted transport: what needs no server to show.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <deque>

#include "common/error.hpp"
#include "market/browser_identity.hpp"
#include "market/messages.hpp"
#include "market/yahoo_client.hpp"

namespace tarnivex {
namespace {

// Answers each request with the next scripted response, and keeps the URLs asked for.
class ScriptedTransport : public HttpTransport {
public:
    using HttpTransport::get_all;
    std::deque<HttpResponse> script;
    std::vector<std::string> asked;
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
    void clear_cookies() override {}
};

HttpResponse answer(long status, std::string body, std::string final_url = "https://query1.finance.yahoo.com/") {
    HttpResponse r;
    r.received = true;
    r.status = status;
    r.body = std::move(body);
    r.final_url = std::move(final_url);
    return r;
}

TEST(YahooClientHandle, TrimmedUpperCasedTextElseAFailureNamingTheValue) {
    ScriptedTransport transport;
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
    EXPECT_EQ(client.make_handle(CellValue("  brk-b\t")).text, "BRK-B");
    // A code typed as a number is asked for as the number it shows.
    EXPECT_EQ(client.make_handle(CellValue(7203.0)).text, "7203");
    EXPECT_EQ(client.make_handle(CellValue(1234.5)).text, "1234.5");
    EXPECT_EQ(client.make_handle(CellValue(-3.0)).text, "-3");
    struct Case { const char* name; CellValue value; const char* named; };
    const Case cases[] = {
        {"empty", CellValue(), "empty"},
        {"blank text", CellValue("   "), "\"   \""},
        {"date", CellValue(DateTime::date(2026, 3, 2)), "2026-03-02"},
    };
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
    transport.script.push_back(answer(200, "<html>consent</html>", "https://guce.yahoo.com/consent?x=1"));
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
    try {
        client.quote(Symbol{"KO"}, QuoteFields::market);
        ADD_FAILURE() << "accepted";
    } catch (const MarketError& e) {
        EXPECT_NE(std::string(e.what()).find("consent required"), std::string::npos) << e.what();
    }
    EXPECT_EQ(transport.asked, std::vector<std::string>{"https://fc.yahoo.com/"});
}

TEST(YahooClientSession, CrumbAnswersThatAreNoCrumb) {
    for (const char* body : {"", "<html>", "two words"}) {
        ScriptedTransport transport;
        transport.script.push_back(answer(404, ""));
        transport.script.push_back(answer(200, body));
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
        EXPECT_THROW(client.quote(Symbol{"KO"}, QuoteFields::market), MarketError) << body;
        EXPECT_THROW(client.daily_history(Symbol{"KO"}, "7d", "1d"), MarketError) << body;
        EXPECT_EQ(transport.asked.size(), 2u) << "no data request without a session: " << body;
    }
}

HttpResponse with_cookie(const std::string& value) {
    HttpResponse r = answer(404, "");
    r.headers.emplace_back("Set-Cookie", "A3=" + value + "; Path=/");
    return r;
}

std::string failure_of_quote(YahooClient& client) {
    try {
        client.quote(Symbol{"KO"}, QuoteFields::market);
    } catch (const MarketError& e) {
        return e.what();
    }
    return "(no failure)";
}

bool valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

std::string service_error(const std::string& description) {
    return R"({"finance":{"result":null,"error":{"code":"Error","description":")" + description + R"("}}})";
}

TEST(YahooClientDescriptions, SecretsAreMaskedWhateverTheyAre) {
    // "hidden" is found again inside "(hidden)": masking reads the text once.
    struct Case { const char* cookie; const char* crumb; };
    const Case cases[] = {{"hidden", "crumbXYZ"}, {"cookieABC", "hidden"}, {"idde", "(hidden)"}, {"hiddenhidden", "hidden"}};
    for (const Case& c : cases) {
        ScriptedTransport transport;
        // A 5xx is asked once more of the other host: the same answer twice, from the batch, the
        // summary and the chart in turn.
        const HttpResponse echo = answer(500, service_error(std::string("saw ") + c.cookie + " and " + c.crumb + " again"));
        transport.script = {with_cookie(c.cookie), answer(200, c.crumb), echo, echo, echo, echo, echo, echo};
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
        const std::string why = failure_of_quote(client);
        EXPECT_NE(why.find("saw (hidden) and (hidden) again"), std::string::npos) << c.cookie << ": " << why;
    }
}

TEST(YahooClientDescriptions, MaskedFirstThenCutAtACharacter) {
    struct Case { const char* name; std::string description; std::string shown; };
    const std::string a199(199, 'a');
    const Case cases[] = {
        {"199 bytes and a two-byte letter", a199 + "\xC3\xA9" "and more", a199},
        {"200 bytes and a three-byte letter", a199 + "b\xE3\x81\x82", a199 + "b"},
        {"a secret across the cut", std::string(195, 'a') + "SECRETCRUMB tail", std::string(195, 'a') + "(hidd"},
        {"short", "short \xC3\xA9", "short \xC3\xA9"},
    };
    for (const Case& c : cases) {
        ScriptedTransport transport;
        const HttpResponse down = answer(503, service_error(c.description));
        transport.script = {with_cookie("cookie123"), answer(200, "SECRETCRUMB"), down, down, down, down, down, down};
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
        const std::string why = failure_of_quote(client);
        EXPECT_TRUE(valid_utf8(why)) << c.name;
        EXPECT_NE(why.find("(" + c.shown + ")"), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(why.find("SECRE"), std::string::npos) << c.name << ": no part of the secret shows";
        EXPECT_EQ(transport.asked[3].rfind("https://query2.finance.yahoo.com/v7/finance/quote?", 0), 0u);
        EXPECT_EQ(transport.asked.back().rfind("https://query2.finance.yahoo.com/v8/finance/chart/KO?", 0), 0u)
            << "the batch, then the summary, then the chart, each of both hosts";
    }
}

}  // namespace
}  // namespace tarnivex

namespace tarnivex {
namespace {

TEST(BrowserIdentity, FollowsTheDateOfTheRunErringBehind) {
    // The release month, a year on, two years on (Wednesdays, 10:00 in Japan).
    struct Case { const char* name; std::int64_t now; int major; };
    const Case cases[] = {{"release month", 1797382800, 155}, {"a year on", 1828832400, 167},
                          {"two years on", 1860282000, 179}, {"a clock in 2020", 1577836800, kKnownChromeMajor}};
    for (const Case& c : cases) {
        EXPECT_EQ(chrome_major_at(c.now), c.major) << c.name;
        const std::vector<std::string> ids = identities_for_run(std::nullopt, std::nullopt, c.now);
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[0], "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" +
                              std::to_string(c.major) + ".0.0.0 Safari/537.36") << c.name;
        EXPECT_EQ(ids[1], kBareUserAgent);
    }
    // Never ahead of Chrome's own four-week cadence from its known release.
    for (std::int64_t day = 0; day < 3 * 365; day += 7) {
        const std::int64_t now = kKnownChromeRelease + day * 86'400;
        EXPECT_LE(chrome_major_at(now), kKnownChromeMajor + day / kChromeCadenceDays) << day;
    }
}

TEST(BrowserIdentity, TheUsersSettingThenThisMachinesEdge) {
    const std::int64_t now = 1860282000;
    EXPECT_EQ(identities_for_run(std::string("Mozilla/5.0 (X11; Linux x86_64) Firefox/190.0"), 170, now).front(),
              "Mozilla/5.0 (X11; Linux x86_64) Firefox/190.0") << "sent as given";
    EXPECT_EQ(identities_for_run(std::string(""), std::nullopt, now).front(), chrome_user_agent(179)) << "empty: unset";
    EXPECT_EQ(identities_for_run(std::nullopt, 178, now).front(),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/178.0.0.0 "
              "Safari/537.36 Edg/178.0.0.0");
    EXPECT_EQ(identities_for_run(std::nullopt, 140, now).front(), chrome_user_agent(179)) << "an Edge left behind";
    EXPECT_EQ(major_of_version("131.0.2903.112"), 131);
    EXPECT_EQ(major_of_version("abc"), std::nullopt);
    EXPECT_EQ(major_of_version("131x"), std::nullopt);
}

TEST(YahooClientSession, ATooManyRequestsCookieStopsTheRun) {
    ScriptedTransport transport;
    transport.script.push_back(answer(429, "Too Many Requests"));
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
    const std::string why = failure_of_quote(client);
    EXPECT_EQ(why.rfind(market_texts::sentence(market_texts::Failure::too_many_requests), 0), 0u) << why;
    EXPECT_EQ(transport.asked, std::vector<std::string>{"https://fc.yahoo.com/"}) << "no crumb asked after it";
    EXPECT_EQ(failure_of_quote(client), why);
}

TEST(YahooClientDescriptions, ACookieIsMaskedWhateverTheCaseOfItsHeader) {
    // HTTP/2 spells every header name in lower case.
    for (const char* name : {"Set-Cookie", "set-cookie", "SET-COOKIE"}) {
        ScriptedTransport transport;
        HttpResponse cookie = answer(404, "");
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
    std::function<HttpResponse(const HttpRequest&)> handler;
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
    for (int i = 0; i < 3000; ++i) cookies.headers.emplace_back("Set-Cookie", "C" + std::to_string(i) + "=value" + std::to_string(10000 + i));
    const HttpResponse error = answer(500, service_error(std::string(1 << 20, 'v') + "value10001"));
    AnsweringTransport transport;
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
    EXPECT_LT(why.size(), 1000u);
}

TEST(YahooClientSession, ThreeCrumbRequestsAtMostThenTheIdentityIsNamedRefused) {
    AnsweringTransport transport;
    int crumbs = 0;
    transport.handler = [&](const HttpRequest& r) {
        if (r.url.find("getcrumb") != std::string::npos) {
            ++crumbs;
            return answer(200, "Edge: Too Many Requests");
        }
        return with_cookie("cookie123");
    };
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return std::int64_t{1860282000}; },
                       {"Mozilla/5.0 (A)", "Mozilla/5.0 (B)", "Mozilla/5.0 (C)", "Mozilla/5.0 (D)"});
    std::vector<std::chrono::milliseconds> pauses;
    client.set_pause([&](std::chrono::milliseconds ms) { pauses.push_back(ms); });
    const std::string why = failure_of_quote(client);
    EXPECT_EQ(crumbs, kMaxCrumbRequests);
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(2, kIdentityPause));
    EXPECT_EQ(why.rfind(market_texts::sentence(market_texts::Failure::identity_refused), 0), 0u) << why;
    EXPECT_EQ(client.identity(), "Mozilla/5.0 (C)");
    for (std::size_t i = 0; i < transport.asked.size(); ++i) {
        EXPECT_EQ(transport.asked[i].headers.front().second, i < 2 ? "Mozilla/5.0 (A)" : i == 2 ? "Mozilla/5.0 (B)" : "Mozilla/5.0 (C)");
    }
    EXPECT_EQ(failure_of_quote(client), why) << "the run asks no more";
    EXPECT_EQ(crumbs, kMaxCrumbRequests);
}

}  // namespace
}  // namespace tarnivex
