// The real Yahoo client over WinHTTP against the stand-in: the headers every request carried,
// the daily history asked again by period1/period2 when "7d" is refused, the other API host
// answering when one is down, and the client's breaker holding inside a wave of summaries.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>

#include <nlohmann/json.hpp>

#include "common/error.hpp"
#include "fake_ui.hpp"
#include "clock/clock.hpp"
#include "launcher/rate.hpp"
#include "market/browser_identity.hpp"
#include "market/messages.hpp"
#include "market/winhttp/edge_version.hpp"
#include "market/yahoo_client.hpp"
#include "winhttp_fixture.hpp"

using namespace tarnivex;
using wintest::WinHttpTest;

namespace {

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What one run of the program over its own transport gets for the USD/JPY history and rate.
struct RateRun {
    std::vector<DailyBar> bars;
    Price rate;
};

RateRun rate_run(const YahooEndpoints& endpoints) {
    auto transport = winhttp::make_winhttp_transport();
    YahooClient client(*transport, endpoints);
    RateRun run;
    run.bars = client.daily_history(client.make_handle(CellValue(kRateSymbol)), "7d", "1d");
    FixedClock clock(DateTime::date(2026, 1, 1), unix_now());
    tarnivex::testing::FakeUi ui;
    YahooClient rate_client(*transport, endpoints);
    run.rate = previous_close_rate(rate_client, clock, ui);
    EXPECT_TRUE(ui.boxes().empty()) << ui.boxes().front().text;
    return run;
}

}  // namespace

TEST_F(WinHttpTest, TheHistoryRefusedFor7dIsAskedByPeriods) {
    const YahooEndpoints endpoints = YahooEndpoints::from_base(base_);
    const RateRun plain = rate_run(endpoints);
    ASSERT_FALSE(plain.bars.empty());
    ASSERT_TRUE(plain.rate.has_value());

    control("/__control/reset");
    ASSERT_EQ(control("/__control/fail?fault=chart:range7d:1:0").status, 200);
    const RateRun refused = rate_run(endpoints);
    ASSERT_EQ(refused.bars.size(), plain.bars.size());
    for (std::size_t i = 0; i < plain.bars.size(); ++i) {
        EXPECT_EQ(refused.bars[i].date, plain.bars[i].date) << i;
        EXPECT_EQ(refused.bars[i].close, plain.bars[i].close) << i;
    }
    EXPECT_EQ(refused.rate, plain.rate);

    int by_range = 0, by_period = 0;
    const auto log = nlohmann::json::parse(control("/__control/log").body);
    for (const auto& target : log["requests"]) {
        const std::string t = target.get<std::string>();
        if (t.rfind("/v8/finance/chart/", 0) != 0) continue;
        by_range += t.find("range=7d") != std::string::npos;
        by_period += t.find("period1=") != std::string::npos && t.find("period2=") != std::string::npos;
    }
    EXPECT_EQ(by_range, 2) << "each run asked 7d once";
    EXPECT_EQ(by_period, 2) << "and once more by periods";
}

// The API host the client asks first refuses every connection; each data request is asked
// once more of the other host, with the same path and crumb.
TEST_F(WinHttpTest, TheOtherApiHostAnswersWhenOneIsDown) {
    const std::string down = wintest::env("TARNIVEX_TEST_STANDIN_DOWN");
    ASSERT_FALSE(down.empty());
    YahooEndpoints endpoints = YahooEndpoints::from_base(base_);
    endpoints.api_base = down;
    endpoints.other_api_base = base_;
    const RateRun run = rate_run(endpoints);
    EXPECT_FALSE(run.bars.empty());
    EXPECT_TRUE(run.rate.has_value());

    auto transport = winhttp::make_winhttp_transport();
    YahooClient client(*transport, endpoints);
    const Symbol ko = client.make_handle(CellValue("KO"));
    client.announce({ko}, QuoteFields::with_sector);
    const QuoteRecord record = client.quote(ko, QuoteFields::with_sector);
    EXPECT_NE(record.find(quote_keys::kPrice), nullptr);
    EXPECT_NE(record.find(quote_keys::kSector), nullptr);

    endpoints.other_api_base.clear();
    auto alone_transport = winhttp::make_winhttp_transport();
    YahooClient alone(*alone_transport, endpoints);
    alone.announce({alone.make_handle(CellValue("KO"))}, QuoteFields::market);
    EXPECT_THROW(alone.quote(alone.make_handle(CellValue("KO")), QuoteFields::market), MarketError)
        << "without the other host the same run has no price";
}

// The breaker inside one wave: every summary is handed to the transport together and the
// service answers 429 from the third on; no summary starts once the client has seen it, and
// the prices fetched before stay.
TEST_F(WinHttpTest, TheClientsBreakerHoldsInsideAWaveOfSummaries) {
    auto transport = winhttp::make_winhttp_transport();
    YahooClient client(*transport, YahooEndpoints::from_base(base_));
    std::vector<Symbol> symbols;
    for (const char* s : {"AAPL", "MSFT", "KO", "JNJ", "PG", "VZ", "T", "XOM", "BRK-B", "^N225", "USDJPY=X"})
        symbols.push_back(client.make_handle(CellValue(s)));
    control("/__control/latency?ms=100");
    ASSERT_EQ(control("/__control/fail?fault=summary:429:3:0").status, 200);
    client.announce(symbols, QuoteFields::with_sector);
    int summaries = 0;
    const auto log = nlohmann::json::parse(control("/__control/log").body);
    for (const auto& target : log["requests"])
        summaries += target.get<std::string>().rfind("/v10/finance/quoteSummary/", 0) == 0;
    EXPECT_LE(summaries, static_cast<int>(kMaxRequestsInFlight) + 2)
        << "the first wave of workers, and one more for each of the two answered";
    EXPECT_GT(summaries, 2) << log.dump();
    EXPECT_LT(summaries, static_cast<int>(symbols.size()));
    EXPECT_NE(client.quote(symbols.front(), QuoteFields::market).find(quote_keys::kPrice), nullptr)
        << "the batch before the wave priced it";
}

// Every request of a run, as the stand-in received it: the browser's User-Agent, Accept and
// Accept-Language, an Accept-Encoding only of what WinHTTP decodes (none under Wine), and
// nothing naming the program.
TEST_F(WinHttpTest, EveryRequestOfTheClientCarriesABrowsersHeaders) {
    ASSERT_EQ(control("/__control/browser-only?on=1").status, 200);
    auto transport = winhttp::make_winhttp_transport();
    YahooClient client(*transport, YahooEndpoints::from_base(base_));
    const Symbol ko = client.make_handle(CellValue("KO"));
    client.announce({ko}, QuoteFields::with_sector);
    EXPECT_NE(client.quote(ko, QuoteFields::with_sector).find(quote_keys::kSector), nullptr);
    EXPECT_FALSE(client.daily_history(ko, "7d", "1d").empty());
    const auto log = nlohmann::json::parse(control("/__control/log").body);
    ASSERT_GE(log["timeline"].size(), 5u) << "cookie, crumb, quote, summary, chart";
    for (const auto& entry : log["timeline"]) {
        SCOPED_TRACE(entry["target"].get<std::string>());
        const auto& headers = entry["headers"];
        EXPECT_EQ(headers.value("User-Agent", ""), chrome_user_agent(chrome_major_at(unix_now()))) << "of the date";
        EXPECT_EQ(headers.value("Accept", ""), kBrowserAccept);
        EXPECT_EQ(headers.value("Accept-Language", ""), kBrowserAcceptLanguage);
        const std::string encoding = headers.value("Accept-Encoding", "");
        EXPECT_TRUE(encoding.empty() || encoding == "gzip, deflate") << encoding;
        std::string all = headers.dump();
        for (char& c : all) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(all.find("tarnivex"), std::string::npos) << headers.dump();
        EXPECT_NE(entry["status"], 429);
    }
    std::printf("the stand-in received: %s\n", log["timeline"][0]["headers"].dump().c_str());
}

// The cookie host's name blocked (a name that never resolves): WinHTTP tells the kind, the
// cookie comes from the next host, and with no next host the user is told the name is blocked.
TEST_F(WinHttpTest, ABlockedCookieHostIsPassedByAndNamed) {
    const std::string port = base_.substr(base_.rfind(':') + 1);
    for (const bool next : {true, false}) {
        SCOPED_TRACE(next ? "a next cookie host" : "no next cookie host");
        YahooEndpoints endpoints = YahooEndpoints::from_base(base_);
        endpoints.cookie_url = "http://fc.invalid:" + port + "/";
        if (next) endpoints.next_cookie_urls = {base_ + "/"};
        auto transport = winhttp::make_winhttp_transport();
        YahooClient client(*transport, endpoints);
        try {
            const QuoteRecord ko = client.quote(client.make_handle(CellValue("KO")), QuoteFields::market);
            EXPECT_TRUE(next);
            EXPECT_NE(ko.find(quote_keys::kPrice), nullptr);
        } catch (const MarketError& e) {
            EXPECT_FALSE(next) << e.what();
            const std::string why = e.what();
            EXPECT_EQ(why.rfind(market_texts::sentence(market_texts::Failure::name_blocked), 0), 0u) << why;
            EXPECT_NE(why.find("fc.invalid"), std::string::npos) << why;
        }
    }
}

// A 429 whatever its body and type stops the run at once, over WinHTTP too.
TEST_F(WinHttpTest, A429WithAnyBodyTripsTheBreaker) {
    for (const char* fault : {"chart:429", "chart:429-garbled", "quote:edge429-status"}) {
        SCOPED_TRACE(fault);
        control("/__control/reset");
        ASSERT_EQ(control(std::string("/__control/fail?fault=") + fault).status, 200);
        auto transport = winhttp::make_winhttp_transport();
        YahooClient client(*transport, YahooEndpoints::from_base(base_));
        const Symbol ko = client.make_handle(CellValue("KO"));
        std::string first;
        try {
            if (std::string(fault).rfind("chart", 0) == 0) client.daily_history(ko, "7d", "1d");
            else client.quote(ko, QuoteFields::market);
        } catch (const MarketError& e) {
            first = e.what();
        }
        EXPECT_EQ(first.rfind(market_texts::sentence(market_texts::Failure::too_many_requests), 0), 0u) << first;
        const std::size_t sent = client.requests_sent();
        EXPECT_THROW(client.quote(client.make_handle(CellValue("VOO")), QuoteFields::market), MarketError);
        EXPECT_EQ(client.requests_sent(), sent) << "nothing more was asked";
    }
}

// The installed Edge's version, as this machine's registry gives it.
TEST_F(WinHttpTest, TheInstalledEdgeIsReadFromTheRegistry) {
    const wchar_t* beacon = L"Software\\Microsoft\\Edge\\BLBeacon";
    const wchar_t* update = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{56EB18F8-B008-4CBD-B6D2-8C97FE7E9062}";
    RegDeleteKeyValueW(HKEY_CURRENT_USER, beacon, L"version");
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, update, L"pv");
    EXPECT_EQ(winhttp::installed_edge_major(), std::nullopt) << "no Edge in this prefix";
    const wchar_t user[] = L"178.0.3124.85";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, beacon, L"version", REG_SZ, user, sizeof user), ERROR_SUCCESS);
    EXPECT_EQ(winhttp::installed_edge_major(), 178);
    const wchar_t machine[] = L"181.0.3300.10";
    if (RegSetKeyValueW(HKEY_LOCAL_MACHINE, update, L"pv", REG_SZ, machine, sizeof machine) == ERROR_SUCCESS) {
        EXPECT_EQ(winhttp::installed_edge_major(), 181) << "the machine's registration first";
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, update, L"pv");
    }
    RegDeleteKeyValueW(HKEY_CURRENT_USER, beacon, L"version");
    const std::vector<std::string> ids =
        identities_for_run(std::nullopt, {{BrowserKind::windows_edge, 210}}, 1860282000);
    EXPECT_EQ(ids.front(), edge_user_agent(210)) << "two releases behind Chrome 212 of that date";
}

// Chrome's version from its own registration, beside Edge's: the newer is spoken as.
TEST_F(WinHttpTest, TheInstalledChromeIsReadBesideEdge) {
    const wchar_t* edge = L"Software\\Microsoft\\Edge\\BLBeacon";
    const wchar_t* chrome = L"Software\\Google\\Chrome\\BLBeacon";
    RegDeleteKeyValueW(HKEY_CURRENT_USER, edge, L"version");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, chrome, L"version");
    EXPECT_EQ(winhttp::installed_chrome_major(), std::nullopt) << "no Chrome in this prefix";
    EXPECT_TRUE(winhttp::installed_browsers().empty());
    const wchar_t edge_version[] = L"209.0.3500.1";
    const wchar_t chrome_version[] = L"211.0.7400.12";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, edge, L"version", REG_SZ, edge_version, sizeof edge_version), ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, chrome, L"version", REG_SZ, chrome_version, sizeof chrome_version),
              ERROR_SUCCESS);
    const std::vector<InstalledBrowser> browsers = winhttp::installed_browsers();
    ASSERT_EQ(browsers.size(), 2u);
    EXPECT_EQ(browsers[0].kind, BrowserKind::windows_edge);
    EXPECT_EQ(browsers[0].major, 209);
    EXPECT_EQ(browsers[1].kind, BrowserKind::windows_chrome);
    EXPECT_EQ(browsers[1].major, 211);
    EXPECT_EQ(identities_for_run(std::nullopt, browsers, 1860282000).front(), chrome_user_agent(211));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, edge, L"version");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, chrome, L"version");
}
