// The run through the real client, libcurl and loopback, over stand-ins of the four hosts (two
// cookie hosts, two API hosts), the request deadline, the cookie hosts' patience and the dead
// network's quiet scaled together (2 s, 0.5 s, 2 s; the program's 20 s, 5 s, 20 s): each answer is
// judged for what it speaks of. What the run still writes, what it cost, how long, and whether a
// secret reached a text; the table is printed (docs/figures.md).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "app/kept_file.hpp"
#include "common/error.hpp"
#include "clock/clock.hpp"
#include "fake_ui.hpp"
#include "launcher/rate.hpp"
#include "market/curl/curl_transport.hpp"
#include "market/yahoo_client.hpp"
#include "standin_process.hpp"

namespace tarnivex {
namespace {

using nlohmann::json;
using testing::StandIn;
using testing::TempDir;

constexpr std::int64_t kNow = 1860282000;  // Wednesday 13 December 2028, 10:00 in Japan
// The request deadline in milliseconds, a tenth of the program's 20 s. The cookie deadline set in
// run is a quarter of it (500 ms), and the time bounds in the test read it as 2.0 seconds.
constexpr long kDeadlineMs = 2000;
// Indices become names through name_of, so index 0 is S100 and index 369 is S469.
constexpr int kSymbols = 370;  // 0-129 the update-all's (120-129 funds), 130-369 the 240 stocks of one sheet
// The one-sheet stocks read in the 4 MB pages case. range(130, 130 + 240) ends exactly at
// kSymbols.
constexpr int kPages = 240;
constexpr const char* kCrumb = "crumbECHO42";

// Offsets the index by 100: index 0 gives S100, and index 129 gives S229.
std::string name_of(int i) { return "S" + std::to_string(100 + i); }

json market() {
    json symbols = json::object();
    for (int i = 0; i < kSymbols; ++i) {
        const double price = 20.0 + i;
        // Indices 120 to 129 are ETFs and get no sector, so only stocks can raise the sector
        // count.
        const bool fund = i >= 120 && i < 130;
        json item = {{"quoteType", fund ? "ETF" : "EQUITY"}, {"regularMarketPrice", price},
                     {"regularMarketPreviousClose", price - 0.5}, {"fiftyTwoWeekHigh", price * 1.2},
                     {"fiftyTwoWeekLow", price * 0.8}, {"dividendYield", 1.5}, {"currency", "USD"},
                     {"closes", {price - 1, price}}};
        if (!fund) item["sector"] = "Industrials";
        symbols[name_of(i)] = item;
    }
    symbols["USDJPY=X"] = {{"quoteType", "CURRENCY"}, {"regularMarketPrice", 155.2}, {"regularMarketPreviousClose", 154.87},
                           {"closes", {153.5, 154.1, 154.87, 155.2}}};
    return {{"symbols", symbols}};
}

// Symbols for indices from up to but not including to. With a prefix the name is the prefix plus
// the bare index (U0, U1, ...), names absent from the market; without one they are name_of's
// names.
std::vector<Symbol> range(int from, int to, const char* prefix = nullptr) {
    std::vector<Symbol> out;
    for (int i = from; i < to; ++i) out.push_back(Symbol{prefix ? prefix + std::to_string(i) : name_of(i)});
    return out;
}

// Appends b to a; a is taken by value, so the caller's vector is left as it was.
std::vector<Symbol> joined(std::vector<Symbol> a, const std::vector<Symbol>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A loopback port that listens and never accepts: a name pointed at an address that drops packets.
struct BlackHole {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    // The socket is made before this body runs. Binding to port 0 on loopback lets the kernel pick
    // a free port.
    BlackHole() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        // Connections complete in the listen queue but are never accepted or answered, so a client
        // waits until its own deadline.
        EXPECT_EQ(listen(fd, 64), 0);
        // Reads back the port the kernel chose, since bind asked for port 0.
        EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port = ntohs(address.sin_port);
    }
    ~BlackHole() { close(fd); }
};

using Sheets = std::vector<std::pair<std::vector<Symbol>, QuoteFields>>;

// The update-all's three sheets: 0-49 and 40-89 with market fields, then 80-129 with sectors. The
// overlaps ask some symbols twice, and run counts each only once. Only 80-129 carries sectors and
// 120-129 are funds, so a full run gives 130 priced and 40 sectors.
Sheets update_all() {
    return {{range(0, 50), QuoteFields::market}, {range(40, 90), QuoteFields::market}, {range(80, 130), QuoteFields::with_sector}};
}

// One run's results, one row of the printed table. run_measured sends it as raw bytes through a
// pipe, so it holds only plain values.
struct Figures {
    bool rate = false;
    int priced = 0, sectors = 0;
    std::size_t requests = 0;
    double seconds = 0;
    int secrets_shown = 0;
    // Only run_measured fills this; run leaves it at zero, which prints as a dash.
    double peak_mb = 0;
};

// Whether a text shows the session: the crumb, or a cookie value after "A3=" not hidden.
bool shows_secret(const std::string& text) {
    if (text.find(kCrumb) != std::string::npos) return true;
    // Checks each A3= found, stepping past it. "A3=(hidden)" passes, while "A3=(hidden); A3=x"
    // returns true at the second one.
    for (std::size_t at = text.find("A3="); at != std::string::npos; at = text.find("A3=", at + 3)) {
        if (text.compare(at + 3, 8, "(hidden)") != 0) return true;
    }
    return false;
}

struct RunSetup {
    std::vector<std::string> args;
    // Points the client's cookie_url at a BlackHole port, so the first cookie host never answers.
    bool black_hole_cookie = false;
    Sheets sheets = update_all();
    // Optional; when set, the client reads and writes kept answers through it.
    KeptAnswers* store = nullptr;
};

Figures run(StandIn& standin, const RunSetup& r) {
    YahooEndpoints endpoints = YahooEndpoints::from_base(standin.base() + "," + standin.second_base());
    endpoints.next_cookie_urls = {standin.base() + "/home"};
    // Made on every run but used only when black_hole_cookie is set. It lives until run returns,
    // so the port keeps listening through the run.
    const BlackHole hole;
    if (r.black_hole_cookie) endpoints.cookie_url = "http://127.0.0.1:" + std::to_string(hole.port) + "/";
    CurlOptions options;
    options.request_timeout_ms = kDeadlineMs;
    auto transport = make_curl_transport(options);
    YahooClient client(*transport, endpoints, [] { return kNow; });
    // On the program's scale (5 s of 20 s): below the client's own floor of 1 s, so that the
    // stand-in's slow cookie page (1 s late) outlasts it.
    client.set_cookie_deadline(std::chrono::milliseconds(kDeadlineMs / 4));
    if (r.store) client.keep_in(*r.store);
    FixedClock clock = FixedClock::japan(DateTime{2028, 12, 13, 10, 0, 0});
    testing::FakeUi ui;
    const auto start = std::chrono::steady_clock::now();
    Figures f;
    // The rate is asked before any sheet. Its box texts are collected next so they are scanned for
    // secrets along with the error messages.
    f.rate = previous_close_rate(client, clock, ui).has_value();
    std::vector<std::string> texts;
    for (const auto& box : ui.boxes()) texts.push_back(box.text);
    // counted keeps a symbol that appears in two sheets from being priced twice. with_sector does
    // the same for sectors, counted only from sectors sheets.
    std::set<std::string> counted, with_sector;
    for (const auto& [symbols, fields] : r.sheets) {
        // Each sheet is announced to the client before its symbols are quoted one by one.
        client.announce(symbols, fields);
        for (const Symbol& s : symbols) {
            try {
                const QuoteRecord record = client.quote(s, fields);
                // The sector check comes before the counted skip. S180, for example, is priced in
                // the second sheet and still adds its sector in the third.
                if (fields == QuoteFields::with_sector && with_sector.insert(s.text).second) {
                    f.sectors += record.find(quote_keys::kSector) != nullptr;
                }
                if (!counted.insert(s.text).second) continue;
                f.priced += record.find(quote_keys::kPrice) != nullptr;
            } catch (const MarketError& e) {
                texts.push_back(e.what());
            }
        }
    }
    // Wall time from before the rate to after the last quote, so waits on hanging hosts are
    // included.
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.requests = client.requests_sent();
    for (const std::string& text : texts) f.secrets_shown += shows_secret(text);
    // Kept answers are written after the figures are taken, so the writing is not timed.
    client.keep_answers();
    return f;
}

// The run in a child process of its own, so its peak resident size is its own.
Figures run_measured(StandIn& standin, const RunSetup& r) {
    int pipe_fds[2];
    // A failed pipe yields empty figures.
    if (pipe(pipe_fds) != 0) return {};
    const pid_t child = fork();
    // The child does the whole run in its own memory and writes the figures. It leaves with _exit,
    // which skips atexit handlers and static destructors in the copied process.
    if (child == 0) {
        close(pipe_fds[0]);
        const Figures f = run(standin, r);
        (void)!write(pipe_fds[1], &f, sizeof f);
        _exit(0);
    }
    // The parent closes its write end, so if the child dies before writing, read sees end of file
    // rather than blocking.
    close(pipe_fds[1]);
    Figures f;
    if (read(pipe_fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) ADD_FAILURE() << "the child gave no figures";
    close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and returns its resource use. On Linux ru_maxrss is in kilobytes, so
    // dividing by 1024 gives megabytes.
    wait4(child, &status, 0, &usage);
    f.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return f;
}

// One table row: measure runs the scenario and returns its figures; expect holds the case's own
// checks.
struct Case {
    const char* name;
    std::function<Figures()> measure;
    std::function<void(const Figures&)> expect;
};

TEST(JudgedRun, EachAnswerIsJudgedForWhatItSpeaksOf) {
    const double deadline = kDeadlineMs / 1000.0;
    auto standin_with = [](std::vector<std::string> args) {
        std::vector<std::string> all = {"--now", std::to_string(kNow), "--second-host", "up", "--crumb", kCrumb};
        all.insert(all.end(), args.begin(), args.end());
        return std::make_unique<StandIn>(market(), all);
    };
    auto simple = [&](std::vector<std::string> args, RunSetup r = {}) {
        return [args, r, &standin_with] {
            auto standin = standin_with(args);
            return run(*standin, r);
        };
    };
    // A single sectors sheet where the unknown names U0 onward come before S100 to S139. The 40
    // known ones must still get their sectors.
    auto unknown_first = [](int unknown) {
        RunSetup r;
        r.sheets = {{joined(range(0, unknown, "U"), range(0, 40)), QuoteFields::with_sector}};
        return r;
    };
    RunSetup silent_cookie;
    silent_cookie.black_hole_cookie = true;
    RunSetup pages;
    // The 240 stocks, indices 130 to 369, as one sectors sheet.
    pages.sheets = {{range(130, 130 + kPages), QuoteFields::with_sector}};
    const std::vector<Case> cases = {
        {"the first cookie host silent, one data request lost", simple({"--fail", "quote:hang:1:1"}, silent_cookie),
         [&](const Figures& f) {
             EXPECT_EQ(f.priced, 130);
             EXPECT_EQ(f.sectors, 40);
             // 0.5 + 4 + 2 = 6.5 s: the cookie wait, two request deadlines and two seconds of
             // slack.
             EXPECT_LE(f.seconds, deadline / 4 + 2 * deadline + 2.0) << "within two deadlines of the silence";
         }},
        {"both cookie hosts slow, one batch lost",
         simple({"--fail", "cookie:slow:1:0", "--fail", "home:slow:1:0", "--fail", "quote:hang:1:1"}),
         [&](const Figures& f) {
             EXPECT_EQ(f.priced, 130);
             EXPECT_EQ(f.sectors, 40);
             // 0.5 + 0.5 + 1 + 4 + 2 = 8 s: two cookie waits, the slow page's extra second, two
             // deadlines and slack.
             EXPECT_LE(f.seconds, 2 * (deadline / 4) + 1.0 + 2 * deadline + 2.0);
         }},
        {"the summary route hung on the first API host", simple({"--mode", "hang-summary"}),
         [&](const Figures& f) {
             EXPECT_EQ(f.priced, 130);
             EXPECT_EQ(f.sectors, 40);
             // 4 + 2 = 6 s.
             EXPECT_LE(f.seconds, 2 * deadline + 2.0) << "the wave's rest went to the other host at once";
         }},
        {"three unknown symbols before forty known", simple({}, unknown_first(3)),
         [](const Figures& f) { EXPECT_EQ(f.sectors, 40); }},
        {"forty unknown symbols before forty known", simple({}, unknown_first(40)),
         [](const Figures& f) { EXPECT_EQ(f.sectors, 40); }},
        {"one 503 on the first batch (both hosts)", simple({"--fail", "quote:503:1:2"}),
         [](const Figures& f) {
             EXPECT_EQ(f.priced, 130);
             EXPECT_EQ(f.sectors, 40);
             EXPECT_LE(f.requests, 50u) << "the ordinary 46, the other host, the batch once more";
         }},
        {"240 summaries answered with 4 MB pages",
         [&] {
             auto standin = standin_with({"--fail", "summary:page4mb:1:0"});
             // Measured in a child, so this case's peak is apart from the memory the other cases
             // leave in this process.
             return run_measured(*standin, pages);
         },
         [](const Figures& f) {
             EXPECT_EQ(f.priced, kPages);
             EXPECT_LE(f.peak_mb, 160.0) << "the answers held at once are a few, never all";
         }},
        {"a body echoing the session: 500, not found, 500",
         simple({"--fail", "quote:echo:1:0", "--fail", "summary:echo404:1:0", "--fail", "chart:echo:1:0"}),
         [](const Figures& f) { EXPECT_EQ(f.secrets_shown, 0); }},
        {"a body echoing the session: 401, a page, not found",
         simple({"--fail", "quote:echo401:1:0", "--fail", "summary:echo-page:1:0", "--fail", "chart:echo404:1:0"}),
         [](const Figures& f) { EXPECT_EQ(f.secrets_shown, 0); }},
        {"a body echoing the session: the crumb and the cookie hosts",
         simple({"--fail", "crumb:echo:1:0", "--fail", "cookie:echo:1:0", "--fail", "home:echo:1:0"}),
         [](const Figures& f) { EXPECT_EQ(f.secrets_shown, 0); }},
        {"the cache folder at 0755, the second run",
         [&] {
             TempDir dir;
             const std::string folder = dir.path() + "/tarnivex";
             ::mkdir(folder.c_str(), 0755);
             auto store = make_kept_file(folder);
             auto standin = standin_with({});
             RunSetup r;
             r.store = store.get();
             // The first run fills the store; only the second run's figures are judged.
             run(*standin, r);
             Figures second = run(*standin, r);
             struct stat st{};
             ::stat(folder.c_str(), &st);
             EXPECT_EQ(st.st_mode & 0777, 0700u) << "made private";
             return second;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.sectors, 40);
             EXPECT_LE(f.requests, 5u) << "the first run's answers used";
         }},
        {"two runs writing at once, then a third",
         [&] {
             TempDir dir;
             const std::string folder = dir.path() + "/tarnivex";
             auto standin = standin_with({});
             auto store_a = make_kept_file(folder), store_b = make_kept_file(folder);
             RunSetup a, b;
             a.sheets = {{range(0, 40), QuoteFields::with_sector}};
             b.sheets = {{range(40, 80), QuoteFields::with_sector}};
             a.store = store_a.get();
             b.store = store_b.get();
             // Both read an empty store, then end together.
             YahooEndpoints endpoints = YahooEndpoints::from_base(standin->base() + "," + standin->second_base());
             // Two transports and two clients, as two processes would have, each with its own
             // store over the same folder.
             auto transport_a = make_curl_transport(), transport_b = make_curl_transport();
             YahooClient client_a(*transport_a, endpoints, [] { return kNow; });
             YahooClient client_b(*transport_b, endpoints, [] { return kNow; });
             client_a.keep_in(*store_a);
             client_b.keep_in(*store_b);
             client_a.announce(a.sheets[0].first, QuoteFields::with_sector);
             client_b.announce(b.sheets[0].first, QuoteFields::with_sector);
             // The two keep_answers calls run on their own threads, so the writes to one folder
             // overlap.
             std::thread ta([&] { client_a.keep_answers(); });
             std::thread tb([&] { client_b.keep_answers(); });
             ta.join();
             tb.join();
             // A third store reads what both left; all 80 sectors must be there.
             auto store_c = make_kept_file(folder);
             RunSetup c;
             c.sheets = {{range(0, 80), QuoteFields::with_sector}};
             c.store = store_c.get();
             return run(*standin, c);
         },
         [](const Figures& f) {
             EXPECT_EQ(f.sectors, 80);
             EXPECT_LE(f.requests, 5u) << "both runs' sectors kept: no summary asked";
         }},
    };
    // Markdown table header; each case prints one row below it.
    std::printf("| case | rate | priced | sectors | requests | seconds | texts showing a secret | peak MB |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Figures f = c.measure();
        c.expect(f);
        // Every case, not only the echo cases, must show no secret.
        EXPECT_EQ(f.secrets_shown, 0);
        // Stays a dash unless run_measured filled the peak.
        char peak[32] = "-";
        if (f.peak_mb > 0) std::snprintf(peak, sizeof peak, "%.1f", f.peak_mb);
        std::printf("| %s | %s | %d | %d | %zu | %.2f | %d | %s |\n", c.name, f.rate ? "written" : "blank", f.priced, f.sectors,
                    f.requests, f.seconds, f.secrets_shown, peak);
        // Flushed per row, so measured rows show before a later case's long waits.
        std::fflush(stdout);
    }
}

}  // namespace
}  // namespace tarnivex
