// The stand-in refuses what the service refuses and fails as the field does: checked with
// a plain HTTP client, so that the client tests can rely on it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "market/browser_identity.hpp"
#include "market/yahoo_endpoints.hpp"
#include "standin_process.hpp"

namespace tarnivex {
namespace {

using nlohmann::json;
using testing::StandIn;

// One EQUITY symbol with three closes whose last equals regularMarketPrice, so the chart test
// below expects three timestamps and 70.12 as the last close.
const json kData = {{"symbols",
                     {{"KO", {{"quoteType", "EQUITY"}, {"regularMarketPrice", 70.12}, {"closes", {69.5, 69.85, 70.12}}}}}}};
constexpr const char* kNow = "1784077200";  // Wednesday 15 July 2026, 01:00 UTC

// A fresh client per call, so no cookie from an earlier answer is carried over. The returned
// Result is false when no response arrived, and several callers dereference it without checking.
httplib::Result get(int port, const std::string& target, const std::string& agent = kBrowserUserAgent) {
    httplib::Client client("127.0.0.1", port);
    // Keeps the body as sent, so the bomb test below can read the raw gzip bytes and their small
    // size rather than an inflated body.
    client.set_decompress(false);
    return client.Get(target, {{"User-Agent", agent}});  // an empty one names no client
}

TEST(StandIn, BrowserOnlyRefusesWhatTheServiceRefuses) {
    // 404 is what the "/" route answers to an accepted request, and 429 is a refusal.
    StandIn standin(kData, {"--browser-only", "on"});
    struct Case {
        const char* agent;
        int status;
    };
    // Only the first three agents are accepted; every other one, the empty agent included, is
    // refused with 429.
    const Case cases[] = {
        {kBrowserUserAgent, 404},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:140.0) Gecko/20100101 Firefox/140.0", 404},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/133.0.0.0 Safari/537.36", 404},
        {"", 429},
        {"Mozilla/5.0 (compatible; Tarnivex/1.0)", 429},
        {"Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/39.0.2171.95 Safari/537.36", 429},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:117.0) Gecko/20100101 Firefox/117.0", 429},
        {"Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Mobile Safari/537.36", 429},
        {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/156.0.0.0 Safari/537.36", 429},
        {"curl/7.88.1", 429},
        {"Tarnivex", 429},
        {"Chrome/156.0.0.0", 429},
    };
    for (const Case& c : cases) {
        const auto r = get(standin.port(), "/", c.agent);
        // Stops at the first connection failure, naming the agent that caused it, instead of
        // dereferencing an empty Result.
        ASSERT_TRUE(r) << c.agent;
        EXPECT_EQ(r->status, c.status) << c.agent;
    }
    // Off, only a missing User-Agent is refused (as by default).
    standin.control("browser-only?on=0");
    EXPECT_EQ(get(standin.port(), "/", "Tarnivex")->status, 404);
    EXPECT_EQ(get(standin.port(), "/", "")->status, 429);
    standin.control("reset");
    EXPECT_EQ(get(standin.port(), "/", "Tarnivex")->status, 429) << "reset goes back to the flag";
}

// Six requests at once against a limit of four: those that find four already being answered
// are refused as the service refuses a burst; with the limit lifted all six are answered.
TEST(StandIn, ABurstBeyondTheLimitIsRefused) {
    // A fresh StandIn for each limit; "0" is the run without a limit, where all six must be
    // answered.
    for (const char* limit : {"4", "0"}) {
        // Holding each answer for a second keeps all six requests open at the same moment, so the
        // limit is met by overlap rather than by chance.
        StandIn standin(kData, {"--latency-ms", "1000", "--burst-limit", limit});
        std::vector<std::thread> threads;
        std::vector<int> statuses(6, 0);
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            // i is captured by value and statuses by reference. Each thread writes only its own
            // slot, so no lock is needed, and -1 marks a request that got no response.
            threads.emplace_back([&, i] {
                const auto r = get(standin.port(), "/");
                statuses[i] = r ? r->status : -1;
            });
        }
        // All threads are joined before counting, so every slot has been written.
        for (auto& t : threads) t.join();
        const auto refused = std::count(statuses.begin(), statuses.end(), 429);
        const auto answered = std::count(statuses.begin(), statuses.end(), 404);
        if (std::string(limit) == "4") {
            EXPECT_EQ(answered, 4) << "at most four at once are answered";
            EXPECT_EQ(refused, 2);
        } else {
            EXPECT_EQ(answered, 6) << "no limit";
        }
    }
}

TEST(StandIn, ShapesOfTheFieldsFaults) {
    StandIn standin(kData, {"--now", kNow, "--fail", "crumb:edge429", "--fail", "crumb:edge429-status:2"});
    const int port = standin.port();
    const auto crumb200 = get(port, "/v1/test/getcrumb");
    EXPECT_EQ(crumb200->status, 200);
    EXPECT_EQ(crumb200->body, "Edge: Too Many Requests");
    const auto crumb429 = get(port, "/v1/test/getcrumb");
    EXPECT_EQ(crumb429->status, 429);
    EXPECT_EQ(crumb429->body, "Edge: Too Many Requests");

    // 7d refused with the service's 400; the same span by period1/period2 answered.
    httplib::Client client("127.0.0.1", port);
    // The cookie's name=value part is everything before the first ';' of the first Set-Cookie
    // header.
    std::string a3 = client.Get("/", {{"User-Agent", kBrowserUserAgent}})->get_header_value("Set-Cookie", 0);
    // From here on every Get carries the agent and the cookie.
    client.set_default_headers({{"User-Agent", kBrowserUserAgent}, {"Cookie", a3.substr(0, a3.find(';'))}});
    // This is the third getcrumb request, so it comes after both faulted answers have been used up
    // and returns a real crumb.
    const std::string crumb = client.Get("/v1/test/getcrumb")->body;
    // The fault is added at run time, after the crumb was fetched, so it touches only the chart
    // requests that follow.
    standin.control("fail?fault=chart:range7d:1:0");
    const auto refused = client.Get(("/v8/finance/chart/KO?range=7d&interval=1d&crumb=" + crumb).c_str());
    EXPECT_EQ(refused->status, 400);
    const json error = json::parse(refused->body)["chart"]["error"];
    EXPECT_EQ(error["code"], "Bad Request");
    EXPECT_EQ(error["description"].get<std::string>().rfind("Invalid input", 0), 0u) << error;
    // period1 is 1784077200 - 604800 = 1783472400, seven days before kNow, and period2 is kNow.
    const std::string span = "period1=" + std::to_string(1784077200 - 7 * 86400) + "&period2=" + kNow;
    const auto by_period = client.Get(("/v8/finance/chart/KO?" + span + "&interval=1d&crumb=" + crumb).c_str());
    ASSERT_EQ(by_period->status, 200) << by_period->body;
    const json result = json::parse(by_period->body)["chart"]["result"][0];
    // Three timestamps, one for each of kData's three closes.
    EXPECT_EQ(result["timestamp"].size(), 3u);
    EXPECT_EQ(result["indicators"]["quote"][0]["close"].back(), 70.12);
    // A span that holds only the last bar (Tuesday 14 July, 09:30 New York) keeps only it.
    const auto narrow = client.Get(("/v8/finance/chart/KO?period1=1784035800&period2=" + std::string(kNow) +
                                    "&interval=1d&crumb=" + crumb).c_str());
    // The span 1784035800 to 1784077200 is 41400 s, 11.5 hours, so only the last bar's timestamp
    // falls inside it.
    EXPECT_EQ(json::parse(narrow->body)["chart"]["result"][0]["timestamp"], json::array({1784035800}));
}

TEST(StandIn, HugeBombAndDripAnswers) {
    // The three faults go to the first, second and third request to "/", in that order, so the
    // three gets below must keep their order.
    StandIn standin(kData, {"--fail", "cookie:huge", "--fail", "cookie:bomb:2", "--fail", "cookie:drip:3"});
    const auto huge = get(standin.port(), "/");
    ASSERT_TRUE(huge);
    // 64u << 20 is 64 MiB.
    EXPECT_EQ(huge->body.size(), 64u << 20);
    EXPECT_TRUE(json::accept(huge->body)) << "valid JSON, only too big";

    const auto bomb = get(standin.port(), "/");
    ASSERT_TRUE(bomb);
    EXPECT_EQ(bomb->get_header_value("Content-Encoding"), "gzip");
    // Under 2 MiB as sent, although it inflates to far more.
    EXPECT_LT(bomb->body.size(), 2u << 20);
    // It inflates to 1 GiB: the gzip trailer says so, and the start inflates to spaces.
    const std::string& b = bomb->body;
    // The last four bytes of a gzip member hold the inflated length, little-endian and modulo
    // 2^32. The top byte is widened to uint32 before the 24-bit shift so the shift cannot reach an
    // int's sign bit.
    const std::uint32_t size = static_cast<unsigned char>(b[b.size() - 4]) | static_cast<unsigned char>(b[b.size() - 3]) << 8 |
                               static_cast<unsigned char>(b[b.size() - 2]) << 16 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(b[b.size() - 1])) << 24;
    EXPECT_EQ(size, 1u << 30);
    z_stream z{};
    // windowBits 31 is 15 plus 16, which tells zlib to expect and check a gzip header.
    inflateInit2(&z, 31);
    // Filled with 'x' first, so any byte inflate leaves unwritten fails the all-spaces check.
    std::string out(8u << 20, 'x');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data()));
    z.avail_in = static_cast<uInt>(b.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // A single call with an 8 MiB output buffer. Z_OK rather than Z_STREAM_END means the output
    // filled up before the stream ended.
    EXPECT_EQ(inflate(&z, Z_NO_FLUSH), Z_OK);
    EXPECT_EQ(z.avail_out, 0u) << "more than 8 MiB";
    EXPECT_EQ(out.find_first_not_of(' '), std::string::npos);
    // Frees zlib's state. It runs only after the checks, since EXPECT failures do not return
    // early.
    inflateEnd(&z);

    // The drip: three bytes take at least two of its half seconds; then the client leaves.
    httplib::Client client("127.0.0.1", standin.port());
    std::string dripped;
    const auto start = std::chrono::steady_clock::now();
    const auto drip = client.Get("/", {{"User-Agent", kBrowserUserAgent}}, [&](const char* data, std::size_t size) {
        dripped.append(data, size);
        return dripped.size() < 3;
    });
    EXPECT_FALSE(drip);
    EXPECT_EQ(dripped, "{  ");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST(StandIn, SecondHostServesTheSameServiceOrRefuses) {
    // The second host is up and the crumb is fixed as "c1", so the body can be compared directly.
    StandIn up(kData, {"--second-host", "up", "--crumb", "c1"});
    httplib::Client first("127.0.0.1", up.port());
    const auto cookie = first.Get("/", {{"User-Agent", kBrowserUserAgent}});
    ASSERT_TRUE(cookie);
    std::string a3 = cookie->get_header_value("Set-Cookie", 0);
    a3 = a3.substr(0, a3.find(';'));
    // A separate client on the second port, given the cookie that the first port set.
    httplib::Client second("127.0.0.1", up.second_port());
    const auto crumb = second.Get("/v1/test/getcrumb", {{"User-Agent", kBrowserUserAgent}, {"Cookie", a3}});
    ASSERT_TRUE(crumb);
    EXPECT_EQ(crumb->body, "c1");
    const auto quote = second.Get("/v7/finance/quote?symbols=KO&crumb=c1",
                                  {{"User-Agent", kBrowserUserAgent}, {"Cookie", a3}});
    ASSERT_TRUE(quote);
    EXPECT_EQ(quote->status, 200) << "the session of one host holds on the other";
    // The timeline lists requests in arrival order: the cookie on the first port, then the crumb
    // and the quote on the second.
    const json log = up.log();
    EXPECT_EQ(log["timeline"][0]["port"], up.port());
    EXPECT_EQ(log["timeline"][1]["port"], up.second_port());
    EXPECT_EQ(log["timeline"][2]["port"], up.second_port());
    EXPECT_EQ(log["timeline"][2]["headers"]["User-Agent"], kBrowserUserAgent) << "the headers as received";
    EXPECT_EQ(log["timeline"][2]["headers"]["Cookie"], a3);

    StandIn down(kData, {"--second-host", "down"});
    EXPECT_NE(down.second_port(), 0);
    const auto refused = get(down.second_port(), "/");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::Connection);
    // The first host answers as usual.
    EXPECT_EQ(get(down.port(), "/")->status, 404);
}

}  // namespace
}  // namespace tarnivex

namespace tarnivex {
namespace {

// The service's failures of 2024-26 as the stand-in's modes replay them, seen by a plain client.
TEST(StandIn, ModesRefuseWhatTheServiceRefused) {
    // The day's high and low differ from the 52-week values, so meta-range is visible in the chart
    // meta. Three symbols let batch-partial drop the middle one.
    const json data = {{"symbols",
                        {{"KO", {{"quoteType", "EQUITY"}, {"regularMarketPrice", 70.12}, {"regularMarketDayHigh", 70.5},
                                 {"regularMarketDayLow", 69.4}, {"fiftyTwoWeekHigh", 74.38}, {"fiftyTwoWeekLow", 60.62},
                                 {"closes", {70.12}}}},
                         {"VOO", {{"quoteType", "ETF"}, {"regularMarketPrice", 626.54}}},
                         {"T", {{"quoteType", "EQUITY"}, {"regularMarketPrice", 25.02}}}}}};
    {
        // A batch that leaves symbols out: every second one it is asked for.
        StandIn standin(data, {"--browser-only", "off", "--mode", "batch-partial"});
        httplib::Client client("127.0.0.1", standin.port());
        client.set_default_headers({{"User-Agent", kBrowserUserAgent}});
        const std::string a3 = client.Get("/")->get_header_value("Set-Cookie", 0);
        const httplib::Headers cookie = {{"Cookie", a3.substr(0, a3.find(';'))}};
        const std::string crumb = client.Get("/v1/test/getcrumb", cookie)->body;
        // The crumb is URL-encoded because it is placed into a query string.
        const auto quote = client.Get("/v7/finance/quote?symbols=KO,VOO,T&crumb=" + url_encode(crumb), cookie);
        ASSERT_TRUE(quote);
        ASSERT_EQ(quote->status, 200) << quote->body;
        const json answer = json::parse(quote->body);
        std::vector<std::string> answered;
        for (const json& item : answer["quoteResponse"]["result"]) answered.push_back(item["symbol"]);
        // VOO, the second of the three symbols asked for, is left out.
        EXPECT_EQ(answered, (std::vector<std::string>{"KO", "T"}));
        // The chart's meta with the day's range as its 52-week range (meta-range); otherwise its own.
        for (const char* mode : {"", "meta-range"}) {
            // An empty mode passes no extra arguments; *mode tests its first character.
            StandIn charts(data, *mode ? std::vector<std::string>{"--mode", mode} : std::vector<std::string>{});
            httplib::Client c("127.0.0.1", charts.port());
            c.set_default_headers({{"User-Agent", kBrowserUserAgent}});
            const std::string c3 = c.Get("/")->get_header_value("Set-Cookie", 0);
            const httplib::Headers cc = {{"Cookie", c3.substr(0, c3.find(';'))}};
            const std::string cr = c.Get("/v1/test/getcrumb", cc)->body;
            // A one-day chart of KO, read only for its meta.
            const json meta = json::parse(c.Get("/v8/finance/chart/KO?range=1d&interval=1d&crumb=" + url_encode(cr), cc)->body)["chart"]["result"][0]["meta"];
            // With meta-range the 52-week values equal regularMarketDayHigh and
            // regularMarketDayLow (70.5 and 69.4); without it they are fiftyTwoWeekHigh and
            // fiftyTwoWeekLow (74.38 and 60.62).
            EXPECT_EQ(meta["fiftyTwoWeekHigh"], *mode ? 70.5 : 74.38) << mode;
            EXPECT_EQ(meta["fiftyTwoWeekLow"], *mode ? 69.4 : 60.62) << mode;
            EXPECT_EQ(meta["instrumentType"], "EQUITY");
        }
    }
    {
        // The first cookie host answering 503 without a cookie; the next one ("/home") with it.
        StandIn standin(data, {"--mode", "cookie503"});
        const auto first = get(standin.port(), "/");
        ASSERT_TRUE(first);
        EXPECT_EQ(first->status, 503);
        EXPECT_FALSE(first->has_header("Set-Cookie"));
        const auto next = get(standin.port(), "/home");
        ASSERT_TRUE(next);
        // rfind at position 0 is a starts-with check on the cookie's name.
        EXPECT_EQ(next->get_header_value("Set-Cookie", 0).rfind("A3=", 0), 0u);
    }
    {
        // One host swallowing what it is sent (hang1), the cookie and the other host answering; and
        // the batch route alone held on the first host (hang-quote).
        struct Case { const char* mode; const char* target; bool first_answers; };
        // For each mode, one target that the first host holds and one that it answers.
        const Case cases[] = {{"hang1", "/v1/test/getcrumb", false}, {"hang1", "/", true},
                              {"hang-quote", "/v7/finance/quote?symbols=KO", false}, {"hang-quote", "/v1/test/getcrumb", true}};
        for (const Case& c : cases) {
            // A new StandIn per case, each with a second host, so that the two ports can be
            // compared.
            StandIn standin(data, {"--mode", c.mode, "--second-host", "up"});
            for (const int port : {standin.port(), standin.second_port()}) {
                httplib::Client client("127.0.0.1", port);
                // A one-second read timeout turns a swallowed request into a failed Result instead
                // of a test that hangs.
                client.set_read_timeout(1, 0);
                const auto r = client.Get(c.target, {{"User-Agent", kBrowserUserAgent}});
                const bool first = port == standin.port();
                // The second host must always answer; the first answers only when first_answers is
                // set.
                EXPECT_EQ(static_cast<bool>(r), !first || c.first_answers) << c.mode << " " << c.target << " port " << port;
            }
        }
    }
}

}  // namespace
}  // namespace tarnivex
