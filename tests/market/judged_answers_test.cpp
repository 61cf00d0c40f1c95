// The client judges each answer for what it speaks of, over a scripted transport that keeps to
// the transport's contract (one request at a time, the stop signal honoured): a "not found" about
// its symbol, a failed request once, a silence about its host; every failure a kind, every text of
// the service masked; what the run could not learn marked so; what earlier runs kept used again.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "common/error.hpp"
#include "market/browser_identity.hpp"
#include "market/kept_answers.hpp"
#include "market/yahoo_client.hpp"
#include "market/yahoo_endpoints.hpp"
#include "market/yahoo_parse.hpp"

namespace tarnivex {
namespace {

const std::string kQ1 = "https://query1.finance.yahoo.com", kQ2 = "https://query2.finance.yahoo.com";
const std::string kCookieValue = "cookieSECRETa3", kCrumb = "crumbSECRET1";
constexpr std::int64_t kNow = 1860282000;  // Wednesday 13 December 2028, 10:00 in Japan

class ContractTransport : public HttpTransport {
public:
    using HttpTransport::get_all;
    std::function<HttpResponse(const HttpRequest&)> handler;
    std::vector<HttpRequest> asked;
    std::vector<HttpResponse> get_all(const std::vector<HttpRequest>& requests, const StopWhen& stop_when) override {
        std::vector<HttpResponse> out;
        bool stopped = false;
        for (const HttpRequest& r : requests) {
            if (stopped) {
                HttpResponse not_started;
                not_started.not_started = true;
                out.push_back(not_started);
                continue;
            }
            asked.push_back(r);
            out.push_back(handler(r));
            if (stop_when && stop_when(out.back())) stopped = true;
        }
        return out;
    }
    void clear_cookies() override {}
    std::chrono::milliseconds request_deadline() const override { return deadline; }
    std::chrono::milliseconds deadline{20'000};
    std::size_t count(const std::string& part) const {
        std::size_t n = 0;
        for (const HttpRequest& r : asked) n += r.url.find(part) != std::string::npos;
        return n;
    }
};

HttpResponse answer(long status, std::string body, std::string url = kQ1 + "/") {
    HttpResponse r;
    r.received = true;
    r.status = status;
    r.body = std::move(body);
    r.final_url = std::move(url);
    return r;
}

HttpResponse failed(NetworkFailure kind, std::string error = "failed") {
    HttpResponse r;
    r.failure = kind;
    r.error = std::move(error);
    return r;
}

HttpResponse cookie_answer() {
    HttpResponse r = answer(404, "", "https://fc.yahoo.com/");
    r.headers.emplace_back("Set-Cookie", "A3=" + kCookieValue + "; Path=/");
    return r;
}

std::string symbol_in(const std::string& url) {
    const std::size_t slash = url.rfind('/', url.find('?'));
    return url.substr(slash + 1, url.find('?') - slash - 1);
}

std::string item(const std::string& symbol, double price) {
    return R"({"symbol":")" + symbol + R"(","quoteType":"EQUITY","regularMarketPrice":)" + std::to_string(price) + "}";
}

std::string batch_of(const std::vector<std::string>& known, const std::string& url) {
    std::string body = R"({"quoteResponse":{"result":[)";
    bool first = true;
    for (const std::string& s : known) {
        if (url.find("symbols=") == std::string::npos) continue;
        const std::string list = url.substr(url.find("symbols=") + 8, url.find('&', url.find("symbols=")) - url.find("symbols=") - 8);
        if (("," + list + ",").find("," + s + ",") == std::string::npos) continue;
        body += (first ? "" : ",") + item(s, 50);
        first = false;
    }
    return body + R"(],"error":null}})";
}

std::string summary_of(const std::string& symbol, const char* sector = "Industrials") {
    std::string profile = sector ? std::string(R"({"sector":")") + sector + "\"}" : "{}";
    return R"({"quoteSummary":{"result":[{"price":{"regularMarketPrice":50},"summaryDetail":{"previousClose":49},"assetProfile":)" +
           profile + R"(,"quoteType":{"quoteType":"EQUITY","symbol":")" + symbol + R"("}}],"error":null}})";
}

std::string not_found(const std::string& symbol) {
    return R"({"quoteSummary":{"result":null,"error":{"code":"Not Found","description":"Quote not found for symbol: )" + symbol +
           R"("}}})";
}

// The session, then whatever `data` answers.
std::function<HttpResponse(const HttpRequest&)> service(std::function<HttpResponse(const HttpRequest&)> data) {
    return [data](const HttpRequest& r) {
        if (r.url.find("fc.yahoo.com") != std::string::npos) return cookie_answer();
        if (r.url.find("getcrumb") != std::string::npos) return answer(200, kCrumb);
        return data(r);
    };
}

std::vector<Symbol> symbols(const std::vector<std::string>& names) {
    std::vector<Symbol> out;
    for (const std::string& n : names) out.push_back(Symbol{n});
    return out;
}

std::vector<std::string> named(const char* prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(100 + i));
    return out;
}

// Unknown symbols before known ones, on a profit-and-loss sheet: the summaries' "not found" are
// answers about those symbols; the route stays in service and every known sector comes.
TEST(JudgedAnswers, ANotFoundSpeaksOfItsSymbolOnly) {
    for (const int unknown : {3, 40}) {
        const std::vector<std::string> gone = named("GONE", unknown), known = named("KNOWN", 40);
        ContractTransport transport;
        transport.handler = service([&](const HttpRequest& r) {
            if (r.url.find("/v7/") != std::string::npos) return answer(200, batch_of(known, r.url));
            const std::string s = symbol_in(r.url);
            if (s.rfind("GONE", 0) == 0) return answer(404, not_found(s));
            return answer(200, summary_of(s));
        });
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; });
        std::vector<std::string> sheet = gone;
        sheet.insert(sheet.end(), known.begin(), known.end());
        client.announce(symbols(sheet), QuoteFields::with_sector);
        int sectors = 0;
        for (const std::string& s : known) sectors += client.quote(Symbol{s}, QuoteFields::with_sector).find(quote_keys::kSector) != nullptr;
        EXPECT_EQ(sectors, 40) << unknown << " unknown first";
        EXPECT_FALSE(client.judgment().retired(Route::summary)) << unknown;
        for (const std::string& s : gone) {
            try {
                client.quote(Symbol{s}, QuoteFields::with_sector);
                ADD_FAILURE() << s;
            } catch (const UnknownSymbol& e) {
                EXPECT_EQ(e.kind(), FailureKind::not_found);
            }
        }
    }
}

// The same through the chart: the summary route refused, two delisted tickers answered "No data
// found" by the chart, then a fund the batch answers without a price is still asked of the chart.
TEST(JudgedAnswers, ANotFoundOfTheChartLeavesTheChartInService) {
    ContractTransport transport;
    transport.handler = service([&](const HttpRequest& r) {
        if (r.url.find("/v7/") != std::string::npos) {
            return answer(200, R"({"quoteResponse":{"result":[{"symbol":"FUND","quoteType":"ETF"}],"error":null}})");
        }
        if (r.url.find("/v10/") != std::string::npos) return answer(403, "{}");
        const std::string s = symbol_in(r.url);
        if (s != "FUND") {
            return answer(404, R"({"chart":{"result":null,"error":{"code":"Not Found","description":"No data found, symbol may be delisted"}}})");
        }
        return answer(200, R"({"chart":{"result":[{"meta":{"symbol":"FUND","regularMarketPrice":101.5,"instrumentType":"ETF"}}],"error":null}})");
    });
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; });
    client.announce(symbols({"OLD1", "OLD2", "OLD3", "FUND"}), QuoteFields::market);
    const QuoteRecord fund = client.quote(Symbol{"FUND"}, QuoteFields::market);
    ASSERT_NE(fund.find(quote_keys::kPrice), nullptr);
    EXPECT_FALSE(client.judgment().retired(Route::chart));
}

// The dead network's quiet and the cookie hosts' patience follow the transport's deadline: the
// program's 20 s gives 20 s and 5 s, a test's shorter deadline shorter ones (the cookie hosts'
// never below 1 s), so fast tests see the rules the program follows.
TEST(JudgedAnswers, TheQuietAndTheCookieDeadlineFollowTheRequestDeadline) {
    struct Case { int deadline, quiet, cookie; };
    for (const Case c : {Case{20'000, 20'000, 5'000}, Case{8'000, 8'000, 2'000}, Case{1'200, 1'200, 1'000}}) {
        const int ms = c.deadline;
        ContractTransport transport;
        transport.deadline = std::chrono::milliseconds(ms);
        transport.handler = service([&](const HttpRequest& r) { return answer(200, batch_of({"KO"}, r.url)); });
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; });
        EXPECT_EQ(client.judgment().quiet(), std::chrono::milliseconds(c.quiet));
        client.quote(Symbol{"KO"}, QuoteFields::market);
        EXPECT_EQ(transport.asked.front().deadline, std::chrono::milliseconds(c.cookie)) << "the cookie host's own, at least 1 s";
    }
}

// A batch that fails counts once against its route, whatever its number of symbols, and is
// asked once more as a batch before each of its symbols costs a summary.
TEST(JudgedAnswers, AFailedBatchCountsOnce) {
    ContractTransport transport;
    transport.handler = service([&](const HttpRequest& r) {
        if (r.url.find("/v7/") != std::string::npos) {
            // The first round of both batches fails on both hosts; then the batches answer.
            if (transport.count("/v7/") <= 4) return answer(503, "{}");
            return answer(200, batch_of(named("S", 60), r.url));
        }
        return answer(200, summary_of(symbol_in(r.url)));
    });
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; });
    client.announce(symbols(named("S", 60)), QuoteFields::market);
    EXPECT_FALSE(client.judgment().retired(Route::quote)) << "two failed requests, not sixty";
    EXPECT_EQ(transport.count("/v7/"), 6u) << "both batches of each host, then both once more";
    EXPECT_EQ(transport.count("/v10/"), 0u);
    for (const std::string& s : named("S", 60)) {
        EXPECT_NE(client.quote(Symbol{s}, QuoteFields::market).find(quote_keys::kPrice), nullptr) << s;
    }
}

// A request swallowed by its host ends that host's part of the wave: the rest go to the other host
// at once, and the silent host is asked last from then on.
TEST(JudgedAnswers, ASilenceEndsItsHostsWave) {
    ContractTransport transport;
    transport.handler = service([&](const HttpRequest& r) {
        if (r.url.find("/v7/") != std::string::npos) return answer(200, batch_of(named("S", 8), r.url));
        if (r.url.rfind(kQ1, 0) == 0) return failed(NetworkFailure::timed_out);
        return answer(200, summary_of(symbol_in(r.url)));
    });
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; });
    client.announce(symbols(named("S", 8)), QuoteFields::with_sector);
    EXPECT_EQ(transport.count(kQ1 + "/v10/"), 1u) << "one summary waited out on the silent host, not eight";
    EXPECT_EQ(transport.count(kQ2 + "/v10/"), 8u);
    for (const std::string& s : named("S", 8)) {
        EXPECT_NE(client.quote(Symbol{s}, QuoteFields::with_sector).find(quote_keys::kSector), nullptr) << s;
    }
    try {
        client.daily_history(Symbol{"S100"}, "7d", "1d");
    } catch (const MarketError&) {
        // The script answers no history; where it was asked is what counts here.
    }
    EXPECT_EQ(transport.asked.back().url.rfind(kQ2 + "/v8/", 0), 0u) << "the silent host asked last";
}

// Before the run stops for a dead network the other API host is asked the lost request: the first
// host swallowed the rate's history, the second (asked first since) swallows the batch 20 s after
// the last answer; the first host, asked the batch, answers it.
TEST(JudgedAnswers, TheOtherHostIsAskedBeforeTheNetworkIsJudgedDead) {
    auto now = std::chrono::steady_clock::time_point{};
    ContractTransport transport;
    bool history_lost = false;
    transport.handler = service([&](const HttpRequest& r) {
        const bool first = r.url.rfind(kQ1, 0) == 0;
        if (r.url.find("/v8/") != std::string::npos && first && !history_lost) {
            history_lost = true;
            now += std::chrono::seconds(20);
            return failed(NetworkFailure::timed_out);
        }
        if (r.url.find("/v7/") != std::string::npos && !first) {
            now += std::chrono::seconds(20);
            return failed(NetworkFailure::timed_out);
        }
        if (r.url.find("/v7/") != std::string::npos) return answer(200, batch_of({"KO"}, r.url));
        return answer(200, R"({"chart":{"result":[{"meta":{"exchangeTimezoneName":"Europe/London"},"indicators":{"quote":[{}]}}],"error":null}})");
    });
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; });
    client.set_ticks([&] { return now; });
    client.daily_history(Symbol{"USDJPY=X"}, "7d", "1d");
    ASSERT_EQ(transport.count(kQ2 + "/v8/"), 1u) << "the history answered by the other host";
    EXPECT_NE(client.quote(Symbol{"KO"}, QuoteFields::market).find(quote_keys::kPrice), nullptr);
    EXPECT_EQ(transport.count(kQ1 + "/v7/"), 1u) << "the lost batch asked of the first host";
    EXPECT_FALSE(client.judgment().stopped());
}

// A batch route that answered 404 (a sheet of one or two tickers) is not asked again on the next sheet.
TEST(JudgedAnswers, ABatchRouteThatIsNotThereIsNotAskedAgain) {
    ContractTransport transport;
    transport.handler = service([&](const HttpRequest& r) {
        if (r.url.find("/v7/") != std::string::npos) return answer(404, "{}");
        return answer(200, summary_of(symbol_in(r.url)));
    });
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; });
    client.announce(symbols({"KO"}), QuoteFields::market);
    client.announce(symbols({"PG", "T"}), QuoteFields::market);
    EXPECT_EQ(transport.count("/v7/"), 1u);
    EXPECT_NE(client.quote(Symbol{"T"}, QuoteFields::market).find(quote_keys::kPrice), nullptr);
}

// Each failure reaches the caller as its kind; the text is only the detail.
TEST(JudgedAnswers, EveryFailureCarriesItsKind) {
    HttpResponse consent = answer(200, "<html>consent</html>", "https://guce.yahoo.com/consent");
    struct Case { const char* name; std::function<HttpResponse(const HttpRequest&)> handler; FailureKind kind; };
    const Case cases[] = {
        {"429", service([](const HttpRequest&) { return answer(429, "Too Many Requests"); }), FailureKind::too_many_requests},
        {"names not resolved", [](const HttpRequest&) { return failed(NetworkFailure::name_not_resolved); }, FailureKind::name_not_resolved},
        {"certificate refused", [](const HttpRequest&) { return failed(NetworkFailure::tls); }, FailureKind::certificate},
        {"certificate out of its dates", [](const HttpRequest&) { return failed(NetworkFailure::certificate_date); }, FailureKind::clock_wrong},
        {"refused connections", [](const HttpRequest&) { return failed(NetworkFailure::connection); }, FailureKind::no_connection},
        {"consent", [&](const HttpRequest&) { return consent; }, FailureKind::consent},
        {"the crumb refused to every identity", [](const HttpRequest& r) {
             if (r.url.find("getcrumb") != std::string::npos) return answer(429, "Too Many Requests");
             return cookie_answer();
         }, FailureKind::identity_refused},
        {"no crumb", [](const HttpRequest& r) {
             if (r.url.find("getcrumb") != std::string::npos) return answer(200, "<html>");
             return cookie_answer();
         }, FailureKind::session_refused},
        {"401 after the renewal", service([](const HttpRequest&) {
             return answer(401, R"({"finance":{"result":null,"error":{"code":"Unauthorized","description":"Invalid Crumb"}}})");
         }), FailureKind::session_refused},
        {"503 on every route", service([](const HttpRequest&) { return answer(503, "{}"); }), FailureKind::server_error},
        {"unreadable everywhere", service([](const HttpRequest&) { return answer(200, "<html>portal</html>"); }), FailureKind::unreadable},
        {"too large everywhere", service([](const HttpRequest&) { return failed(NetworkFailure::too_large); }), FailureKind::unreadable},
        {"not found", service([](const HttpRequest& r) {
             if (r.url.find("/v7/") != std::string::npos) return answer(200, R"({"quoteResponse":{"result":[],"error":null}})");
             return answer(404, not_found("KO"));
         }), FailureKind::not_found},
    };
    for (const Case& c : cases) {
        ContractTransport transport;
        transport.handler = c.handler;
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; },
                           {chrome_user_agent(chrome_major_at(kNow)), "Mozilla/5.0"});
        client.set_pause([](std::chrono::milliseconds) {});
        try {
            client.quote(Symbol{"KO"}, QuoteFields::market);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const MarketError& e) {
            EXPECT_EQ(kind_name(e.kind()), std::string(kind_name(c.kind))) << c.name << ": " << e.what();
        }
    }
}

// A ticker cell that cannot be a symbol is its own kind, raised before any request.
TEST(JudgedAnswers, ATickerThatCannotBeASymbolIsItsOwnKind) {
    ContractTransport transport;
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; });
    for (const CellValue& value : {CellValue(), CellValue("   "), CellValue(DateTime::date(2026, 3, 2))}) {
        try {
            client.make_handle(value);
            ADD_FAILURE() << "accepted";
        } catch (const MarketError& e) {
            EXPECT_EQ(e.kind(), FailureKind::not_a_ticker) << e.what();
        }
    }
    EXPECT_TRUE(transport.asked.empty());
}

// Every text of the service that reaches a description, on every route's error path, goes through
// the one mask: a body or an error that echoes the session shows neither cookie nor crumb.
TEST(JudgedAnswers, NoTextShowsTheSession) {
    const std::string echo = " for " + kCrumb + " A3=" + kCookieValue + " " + std::string(3000, 'x');
    auto error_body = [&](const char* root, const char* code, const std::string& description) {
        return std::string(R"({")") + root + R"(":{"result":null,"error":{"code":")" + code + R"(","description":")" +
               description + echo + R"("}}})";
    };
    struct Case { const char* name; std::function<HttpResponse(const HttpRequest&)> data; };
    const Case cases[] = {
        {"500 echoing", [&](const HttpRequest&) { return answer(500, error_body("finance", "Error", "cannot serve")); }},
        {"404 not found echoing", [&](const HttpRequest& r) {
             if (r.url.find("/v7/") != std::string::npos) return answer(200, R"({"quoteResponse":{"result":[],"error":null}})");
             return answer(404, error_body(r.url.find("/v8/") != std::string::npos ? "chart" : "quoteSummary", "Not Found",
                                          r.url.find("/v8/") != std::string::npos ? "No data found" : "Quote not found"));
         }},
        {"401 echoing", [&](const HttpRequest&) { return answer(401, error_body("finance", "Unauthorized", "Invalid Crumb")); }},
        {"403 echoing", [&](const HttpRequest&) { return answer(403, error_body("finance", "Forbidden", "no")); }},
        {"a page echoing", [&](const HttpRequest&) { return answer(200, "<html>" + echo + "</html>"); }},
        {"the transport's error echoing", [&](const HttpRequest& r) { return failed(NetworkFailure::connection, r.url + echo); }},
        {"a consent page", [&](const HttpRequest&) { return answer(200, "", "https://guce.yahoo.com/" + kCrumb); }},
    };
    for (const Case& c : cases) {
        ContractTransport transport;
        transport.handler = service(c.data);
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; });
        std::vector<std::string> texts;
        auto keep = [&](const std::function<void()>& step) {
            try {
                step();
            } catch (const MarketError& e) {
                texts.push_back(e.what());
            }
        };
        keep([&] { client.daily_history(Symbol{"USDJPY=X"}, "7d", "1d"); });
        client.announce(symbols({"KO"}), QuoteFields::with_sector);
        keep([&] { client.quote(Symbol{"KO"}, QuoteFields::with_sector); });
        ASSERT_FALSE(texts.empty()) << c.name;
        for (const std::string& text : texts) {
            EXPECT_EQ(text.find(kCrumb), std::string::npos) << c.name << ": " << text;
            EXPECT_EQ(text.find(kCookieValue), std::string::npos) << c.name << ": " << text;
            EXPECT_LT(text.size(), 1200u) << c.name << ": the service's text is cut";
        }
    }
}

// A key the run could not learn is marked so; one the service answered as absent is not.
TEST(JudgedAnswers, WhatTheRunCouldNotLearnIsMarked) {
    struct Case { const char* name; std::function<HttpResponse(const HttpRequest&)> summary; bool sector_unlearned; };
    const Case cases[] = {
        {"the summary failed", [](const HttpRequest&) { return answer(503, "{}"); }, true},
        {"the summary swallowed", [](const HttpRequest&) { return failed(NetworkFailure::timed_out); }, true},
        {"the summary answered without a sector", [](const HttpRequest& r) { return answer(200, summary_of(symbol_in(r.url), nullptr)); }, false},
    };
    for (const Case& c : cases) {
        ContractTransport transport;
        transport.handler = service([&](const HttpRequest& r) {
            if (r.url.find("/v7/") != std::string::npos) return answer(200, batch_of({"KO"}, r.url));
            return c.summary(r);
        });
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; });
        const QuoteRecord record = client.quote(Symbol{"KO"}, QuoteFields::with_sector);
        EXPECT_EQ(record.find(quote_keys::kSector), nullptr) << c.name;
        EXPECT_EQ(record.unlearned(quote_keys::kSector), c.sector_unlearned) << c.name;
        EXPECT_FALSE(record.unlearned(quote_keys::kPrice)) << c.name;
    }
}

// The day an earlier run first heard "not found" for a symbol, from the kept answers, until the
// symbol is priced again.
TEST(JudgedAnswers, AnUnknownSymbolIsRememberedSinceItsFirstNotFound) {
    MemoryKeptAnswers store;
    bool known = false;
    auto run = [&](std::int64_t now) {
        ContractTransport transport;
        transport.handler = service([&](const HttpRequest& r) {
            if (r.url.find("/v7/") != std::string::npos) return answer(200, batch_of(known ? std::vector<std::string>{"OLD"} : std::vector<std::string>{}, r.url));
            return answer(404, not_found("OLD"));
        });
        auto client = std::make_unique<YahooClient>(transport, YahooEndpoints::from_base(std::nullopt), [now] { return now; });
        client->keep_in(store);
        const std::optional<DateTime> before = client->unknown_since(Symbol{"OLD"});
        try {
            client->quote(Symbol{"OLD"}, QuoteFields::market);
        } catch (const MarketError&) {
        }
        client->keep_answers();
        return before;
    };
    const std::int64_t day = 86'400;
    EXPECT_FALSE(run(kNow).has_value()) << "nothing heard yet";
    EXPECT_EQ(run(kNow + day), DateTime::date(2028, 12, 13)) << "the first day it was heard, in Japan";
    EXPECT_EQ(run(kNow + 5 * day), DateTime::date(2028, 12, 13)) << "not moved by later ones";
    known = true;
    run(kNow + 6 * day);
    EXPECT_FALSE(run(kNow + 7 * day).has_value()) << "priced again: forgotten";
}

// What was kept is used while it is younger than 30 days; exactly 30 days old, it is asked again.
TEST(JudgedAnswers, ThirtyDaysOldIsAskedAgain) {
    const std::int64_t thirty = 30 * 86'400;
    struct Case { const char* name; std::int64_t age; bool asked_again; };
    const Case cases[] = {{"a second younger than 30 days", thirty - 1, false}, {"exactly 30 days", thirty, true}};
    for (const Case& c : cases) {
        Kept kept;
        kept.service = YahooEndpoints::from_base(std::nullopt).crumb_url;
        kept.symbols["KO"] = KeptSymbol{"Consumer Defensive", "EQUITY", kNow - c.age};
        kept.session = KeptSession{chrome_user_agent(chrome_major_at(kNow)), {{"A3", kCookieValue}}, kCrumb, kNow - c.age};
        MemoryKeptAnswers store;
        store.replace(kept);
        ContractTransport transport;
        transport.handler = service([&](const HttpRequest& r) {
            if (r.url.find("/v7/") != std::string::npos) return answer(200, batch_of({"KO"}, r.url));
            return answer(200, summary_of("KO"));
        });
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; },
                           {chrome_user_agent(chrome_major_at(kNow)), "Mozilla/5.0"});
        client.keep_in(store);
        client.quote(Symbol{"KO"}, QuoteFields::with_sector);
        EXPECT_EQ(transport.count("getcrumb"), c.asked_again ? 1u : 0u) << c.name << ": the session";
        EXPECT_EQ(transport.count("/v10/"), c.asked_again ? 1u : 0u) << c.name << ": the sector";
    }
}

// The identity that last opened a session is asked first while that session is young: a session
// got under the fallback identity is used again, not asked for behind a refused crumb.
TEST(JudgedAnswers, TheIdentityThatLastOpenedASessionIsAskedFirst) {
    const std::string own = chrome_user_agent(chrome_major_at(kNow));
    struct Case { const char* name; std::int64_t age; std::size_t crumbs; std::string first_agent; };
    const Case cases[] = {
        {"a session of ten days under the fallback", 10 * 86'400, 0u, "Mozilla/5.0"},
        {"one too old to be used", 31 * 86'400, 2u, own},
    };
    for (const Case& c : cases) {
        Kept kept;
        kept.service = YahooEndpoints::from_base(std::nullopt).crumb_url;
        kept.session = KeptSession{"Mozilla/5.0", {{"A3", kCookieValue}}, kCrumb, kNow - c.age};
        MemoryKeptAnswers store;
        store.replace(kept);
        ContractTransport transport;
        transport.handler = [&](const HttpRequest& r) {
            std::string agent;
            for (const auto& [name, value] : r.headers) if (name == "User-Agent") agent = value;
            if (r.url.find("fc.yahoo.com") != std::string::npos) return cookie_answer();
            // The service of that day answers the bare identity only.
            if (agent != "Mozilla/5.0") return answer(429, "Too Many Requests");
            if (r.url.find("getcrumb") != std::string::npos) return answer(200, kCrumb);
            return answer(200, batch_of({"KO"}, r.url));
        };
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt), [] { return kNow; }, {own, "Mozilla/5.0"});
        client.set_pause([](std::chrono::milliseconds) {});
        client.keep_in(store);
        EXPECT_NE(client.quote(Symbol{"KO"}, QuoteFields::market).find(quote_keys::kPrice), nullptr) << c.name;
        EXPECT_EQ(transport.count("getcrumb"), c.crumbs) << c.name;
        std::string first_agent;
        for (const auto& [name, value] : transport.asked.front().headers) if (name == "User-Agent") first_agent = value;
        EXPECT_EQ(first_agent, c.first_agent) << c.name;
    }
}

// Two runs' answers laid over each other: each keeps what the other learnt meanwhile.
TEST(JudgedAnswers, TwoRunsKeepBothRunsAnswers) {
    Kept start;
    start.service = "s";
    start.symbols["OLD"] = KeptSymbol{"Energy", "EQUITY", 100};
    start.symbols["GONE"] = KeptSymbol{"Energy", "EQUITY", 100};
    Kept a = start, b = start;
    a.symbols["KO"] = KeptSymbol{"Consumer Defensive", "EQUITY", 200};
    a.symbols.erase("GONE");
    a.unknown["GONE"] = 200;
    b.symbols["VOO"] = KeptSymbol{std::nullopt, "ETF", 210};
    b.session = KeptSession{"Mozilla/5.0", {{"A3", "v"}}, "crumb12345", 210};
    Kept file = merged_kept(start, a, start);  // the first run to end
    file = merged_kept(start, b, file);        // the second, on what the first wrote
    EXPECT_EQ(file.symbols.count("KO"), 1u);
    EXPECT_EQ(file.symbols.count("VOO"), 1u);
    EXPECT_EQ(file.symbols.count("OLD"), 1u);
    EXPECT_EQ(file.symbols.count("GONE"), 0u) << "forgotten by the first run, not brought back by the second";
    EXPECT_EQ(file.unknown.count("GONE"), 1u);
    ASSERT_TRUE(file.session.has_value());
}

}  // namespace
}  // namespace tarnivex

namespace tarnivex {
namespace {

// The 52-week range a stand-in source gives: kept where it can be one (a price at its very
// bound included), refused and marked unlearned where it cannot.
TEST(JudgedAnswers, TheRangeCheckKeepsWhatCanBeARange) {
    struct Case { const char* name; const char* price; const char* high; const char* low; bool kept; };
    const Case cases[] = {
        {"the price at the low", "80", "120", "80", true},
        {"the price at the high", "120", "120", "80", true},
        {"the price below the low", "79.99", "120", "80", false},
        {"no price, the low above the high", "null", "80", "120", false},
        {"no price, a sound range", "null", "120", "80", true},
    };
    for (const Case& c : cases) {
        const std::string body = std::string(R"({"quoteSummary":{"result":[{"price":{"regularMarketPrice":)") + c.price +
                                 R"(},"summaryDetail":{"fiftyTwoWeekHigh":)" + c.high + R"(,"fiftyTwoWeekLow":)" + c.low +
                                 R"(}}],"error":null}})";
        const QuoteRecord record = parse_summary(body);
        EXPECT_EQ(record.find(quote_keys::kHigh) != nullptr, c.kept) << c.name;
        EXPECT_EQ(record.find(quote_keys::kLow) != nullptr, c.kept) << c.name;
        EXPECT_EQ(record.unlearned(quote_keys::kHigh), !c.kept) << c.name;
    }
}

}  // namespace
}  // namespace tarnivex
