// What the client keeps between runs, end to end: each run is a fresh libcurl transport and
// client (as a new process is) over loopback to one stand-in, with the kept answers in a
// folder of the test's own, so the tests run side by side.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "app/kept_file.hpp"
#include "market/browser_identity.hpp"
#include "market/curl/curl_transport.hpp"
#include "market/yahoo_client.hpp"
#include "loopback_support.hpp"
#include "standin_process.hpp"

namespace tarnivex {
namespace {

using nlohmann::json;
using testing::StandIn;
using testing::TempDir;
using testing::kNow;
using testing::kNowUnix;

constexpr std::int64_t kDay = 86'400;

json stock(double price, const char* type, const char* sector) {
    json item = {{"quoteType", type}, {"regularMarketPrice", price}, {"regularMarketPreviousClose", price - 0.5},
                 {"fiftyTwoWeekHigh", price * 1.1}, {"fiftyTwoWeekLow", price * 0.8}, {"currency", "USD"},
                 {"dividendYield", 1.5}, {"closes", {price - 1, price}}};
    if (sector != nullptr) item["sector"] = sector;
    return item;
}

// KO and BRK-B are stocks, VOO a fund without a sector; S100 to S117 stocks of their own.
json market() {
    json symbols = {{"KO", stock(70.12, "EQUITY", "Consumer Defensive")},
                    {"VOO", stock(626.54, "ETF", nullptr)},
                    {"BRK-B", stock(497.2, "EQUITY", "Financial Services")}};
    for (int i = 100; i < 118; ++i) symbols["S" + std::to_string(i)] = stock(10.0 + i, "EQUITY", i % 2 ? "Energy" : "Utilities");
    return {{"symbols", symbols}};
}

std::vector<std::string> names(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) out.push_back("S" + std::to_string(i));
    return out;
}

const std::vector<std::string> kIdentities = {chrome_user_agent(150), kBareUserAgent};

// What one run asked of the stand-in, by route.
struct Asked {
    int cookie = 0, crumb = 0, quote = 0, summary = 0;
    std::vector<std::string> summaries;  // the symbols whose summary was asked
    bool operator==(const Asked& o) const {
        return cookie == o.cookie && crumb == o.crumb && quote == o.quote && summary == o.summary;
    }
};

std::ostream& operator<<(std::ostream& out, const Asked& a) {
    return out << "cookie " << a.cookie << ", crumb " << a.crumb << ", quote " << a.quote << ", summary " << a.summary;
}

Asked asked_of(StandIn& standin) {
    Asked a;
    for (const std::string& target : standin.requests()) {
        if (target == "/") ++a.cookie;
        if (target.rfind("/v1/test/getcrumb", 0) == 0) ++a.crumb;
        if (target.rfind("/v7/finance/quote", 0) == 0) ++a.quote;
        if (target.rfind("/v10/finance/quoteSummary/", 0) == 0) {
            ++a.summary;
            const std::string rest = target.substr(std::string("/v10/finance/quoteSummary/").size());
            a.summaries.push_back(rest.substr(0, rest.find('?')));
        }
    }
    standin.control("reset");
    return a;
}

// One run of a profit-and-loss sheet: every symbol's record with its sector, read as the
// updater reads it; the kept answers read at the start and written at the end.
struct SheetRun {
    std::map<std::string, QuoteRecord> records;
    std::map<std::string, std::string> failures;
};

SheetRun run_once(StandIn& standin, KeptAnswers* store, const std::vector<std::string>& symbols,
             std::int64_t now = kNowUnix, std::vector<std::string> identities = kIdentities) {
    auto transport = make_curl_transport();
    YahooClient client(*transport, YahooEndpoints::from_base(standin.base()), [now] { return now; }, std::move(identities));
    if (store) client.keep_in(*store);
    std::vector<Symbol> handles;
    for (const std::string& s : symbols) handles.push_back(client.make_handle(CellValue(s)));
    client.announce(handles, QuoteFields::with_sector);
    SheetRun run;
    for (const Symbol& h : handles) {
        try {
            run.records[h.text] = client.quote(h, QuoteFields::with_sector);
        } catch (const MarketError& e) {
            run.failures[h.text] = e.what();
        }
    }
    client.keep_answers();
    return run;
}

std::string sector_of(const SheetRun& run, const std::string& symbol) {
    const auto it = run.records.find(symbol);
    if (it == run.records.end()) return "(no record)";
    const QuoteValue* v = it->second.find(quote_keys::kSector);
    return v ? std::get<std::string>(*v) : "(none)";
}

const std::vector<std::string> kSheet = {"KO", "VOO", "BRK-B"};
const Asked kFirstRun{1, 1, 1, 2, {}};  // the fund's summary is never asked
const Asked kRepeatRun{0, 0, 1, 0, {}};

// Every record as a first run gives it: a price, and the sector of each stock.
void expect_whole_sheet(const SheetRun& run) {
    EXPECT_TRUE(run.failures.empty()) << run.failures.size() << " failed, " << run.failures.begin()->second;
    EXPECT_EQ(sector_of(run, "KO"), "Consumer Defensive");
    EXPECT_EQ(sector_of(run, "BRK-B"), "Financial Services");
    EXPECT_EQ(sector_of(run, "VOO"), "(none)");
    for (const auto& [symbol, record] : run.records) EXPECT_TRUE(record.find(quote_keys::kPrice)) << symbol;
}

std::string folder_in(const TempDir& dir) { return dir.path() + "/cache/tarnivex"; }

TEST(KeptAnswers, ASecondRunAsksNoSummaryForKeptSectorsAndNoSession) {
    StandIn standin(market(), {"--now", kNow});
    TempDir dir;
    auto store = make_kept_file(folder_in(dir));
    expect_whole_sheet(run_once(standin, store.get(), kSheet));
    EXPECT_EQ(asked_of(standin), kFirstRun);

    const SheetRun second = run_once(standin, store.get(), kSheet);
    expect_whole_sheet(second);
    EXPECT_EQ(asked_of(standin), kRepeatRun) << "only the batch: the kept session was answered";

    // Without a store every run is a first run.
    run_once(standin, nullptr, kSheet);
    EXPECT_EQ(asked_of(standin), kFirstRun);
}

TEST(KeptAnswers, NeitherThePriceNorTheYieldIsKept) {
    StandIn standin(market(), {"--now", kNow});
    MemoryKeptAnswers store;
    run_once(standin, &store, kSheet);
    const std::string text = store.text();
    ASSERT_NE(text.find("Consumer Defensive"), std::string::npos);
    for (const char* figure : {"70.12", "626.54", "497.2", "dividendYield", "regularMarketPrice", "0.015"}) {
        EXPECT_EQ(text.find(figure), std::string::npos) << figure << " is in what is kept";
    }
}

TEST(KeptAnswers, AKeptSessionRefusedWith401IsRenewedOnce) {
    StandIn standin(market(), {"--now", kNow});
    TempDir dir;
    auto store = make_kept_file(folder_in(dir));
    run_once(standin, store.get(), kSheet);
    asked_of(standin);

    standin.control("expire");  // the service has forgotten the kept session
    expect_whole_sheet(run_once(standin, store.get(), kSheet));
    EXPECT_EQ(asked_of(standin), (Asked{1, 1, 2, 0, {}})) << "the batch refused, one new session, the batch again";

    // The renewed session is what the next run uses.
    expect_whole_sheet(run_once(standin, store.get(), kSheet));
    EXPECT_EQ(asked_of(standin), kRepeatRun);

    // Refused also after the renewal: one renewal only, and the refused session is not kept.
    standin.control("expire");
    for (const char* route : {"quote", "summary", "chart"}) standin.control(std::string("fail?fault=") + route + ":401:1:9");
    const SheetRun refused = run_once(standin, store.get(), {"KO"});
    EXPECT_EQ(refused.failures.size(), 1u);
    const Asked twice = asked_of(standin);
    EXPECT_EQ(twice.cookie, 1);
    EXPECT_EQ(twice.crumb, 1);
}

TEST(KeptAnswers, SectorsPastThirtyDaysAreAskedAgainAtMostTenBeyondTheNewOnes) {
    StandIn standin(market(), {"--now", kNow});
    MemoryKeptAnswers store;
    // S100 to S104 asked a day before the others.
    run_once(standin, &store, names(100, 105), kNowUnix - kDay);
    run_once(standin, &store, names(105, 115), kNowUnix);
    asked_of(standin);

    std::vector<std::string> sheet = names(100, 118);  // S115 to S117 new
    const std::int64_t month_on = kNowUnix + 31 * kDay;
    const SheetRun run = run_once(standin, &store, sheet, month_on);
    EXPECT_TRUE(run.failures.empty());
    const Asked first = asked_of(standin);
    EXPECT_EQ(first.summary, 13) << "three new, ten of the fifteen past 30 days";
    for (const std::string& s : names(100, 105)) {
        EXPECT_NE(std::find(first.summaries.begin(), first.summaries.end(), s), first.summaries.end())
            << s << ", kept longest, is among the ten";
    }
    for (const std::string& s : names(115, 118)) {
        EXPECT_NE(std::find(first.summaries.begin(), first.summaries.end(), s), first.summaries.end()) << s << " is new";
    }
    // Those not asked again are written from what was kept.
    for (const std::string& s : sheet) EXPECT_NE(sector_of(run, s), "(none)") << s;

    run_once(standin, &store, sheet, month_on);
    EXPECT_EQ(asked_of(standin).summary, 5) << "the five left over";
    run_once(standin, &store, sheet, month_on);
    EXPECT_EQ(asked_of(standin).summary, 0);

    // Within 30 days nothing is asked; a clock set back before the asking is not trusted.
    run_once(standin, &store, sheet, month_on + 29 * kDay);
    EXPECT_EQ(asked_of(standin).summary, 0);
    run_once(standin, &store, sheet, kNowUnix - 2 * kDay);
    EXPECT_EQ(asked_of(standin).summary, 10);
}

TEST(KeptAnswers, ASymbolTheServiceDoesNotKnowIsNotKept) {
    StandIn standin(market(), {"--now", kNow});
    MemoryKeptAnswers store;
    run_once(standin, &store, {"KO", "NOPE"});
    const Kept kept = store.read();
    EXPECT_TRUE(kept.symbols.contains("KO"));
    EXPECT_FALSE(kept.symbols.contains("NOPE"));

    // A kept symbol the service stops knowing is forgotten.
    Kept planted = kept;
    planted.symbols["GONE"] = KeptSymbol{"Energy", "EQUITY", kNowUnix};
    store.replace(planted);
    const SheetRun run = run_once(standin, &store, {"KO", "GONE"});
    EXPECT_TRUE(run.failures.contains("GONE"));
    EXPECT_FALSE(store.read().symbols.contains("GONE"));
}

TEST(KeptAnswers, ASwitchOfIdentityAsksANewSession) {
    StandIn standin(market(), {"--now", kNow});
    MemoryKeptAnswers store;
    const std::vector<std::string> chrome = {chrome_user_agent(150), kBareUserAgent};
    const std::vector<std::string> newer = {chrome_user_agent(151), kBareUserAgent};
    run_once(standin, &store, kSheet, kNowUnix, chrome);
    asked_of(standin);

    run_once(standin, &store, kSheet, kNowUnix, newer);
    EXPECT_EQ(asked_of(standin), (Asked{1, 1, 1, 0, {}})) << "the sectors stay; the session is asked afresh";
    ASSERT_TRUE(store.read().session);
    EXPECT_EQ(store.read().session->identity, newer.front());

    run_once(standin, &store, kSheet, kNowUnix, newer);
    EXPECT_EQ(asked_of(standin), kRepeatRun);

    // A session the fallback identity obtained is not this run's own: asked afresh as the run's.
    run_once(standin, &store, kSheet, kNowUnix, {kBareUserAgent});
    asked_of(standin);
    run_once(standin, &store, kSheet, kNowUnix, newer);
    EXPECT_EQ(asked_of(standin), (Asked{1, 1, 1, 0, {}}));

    // A session older than it may be kept is asked afresh too.
    run_once(standin, &store, kSheet, kNowUnix + 31 * kDay, newer);
    const Asked aged = asked_of(standin);
    EXPECT_EQ(aged.cookie, 1);
    EXPECT_EQ(aged.crumb, 1);
}

TEST(KeptAnswers, AKeptSessionIsMaskedInEveryDescription) {
    StandIn standin(market(), {"--now", kNow});
    MemoryKeptAnswers store;
    run_once(standin, &store, kSheet);
    const KeptSession session = *store.read().session;
    asked_of(standin);

    standin.control("fail?fault=quote:echo");
    standin.control("fail?fault=summary:echo");
    standin.control("fail?fault=chart:echo");
    const SheetRun run = run_once(standin, &store, {"KO"});
    EXPECT_EQ(asked_of(standin).cookie, 0) << "the kept session was the one used";
    ASSERT_EQ(run.failures.size(), 1u);
    const std::string& why = run.failures.begin()->second;
    EXPECT_NE(why.find("(hidden)"), std::string::npos) << "the echoing server was caught: " << why;
    // Compared without printing them: the secrets never reach a test's output.
    EXPECT_TRUE(why.find(session.crumb) == std::string::npos) << "the crumb shows";
    for (const auto& [name, value] : session.cookies) EXPECT_TRUE(why.find(value) == std::string::npos) << name << " shows";
}

// The store's states a run may find, each read as nothing kept: the run asks as a first run,
// gets every answer, and (where the folder is writable) leaves a store the next run uses.
TEST(KeptAnswers, AStoreThatCannotBeUsedLeavesTheRunAsAFirstRun) {
    StandIn standin(market(), {"--now", kNow});
    // A store as a run of this stand-in leaves it, to be spoilt below.
    std::string good;
    {
        TempDir scratch;
        auto store = make_kept_file(folder_in(scratch));
        run_once(standin, store.get(), kSheet);
        std::ifstream in(folder_in(scratch) + "/" + kKeptFileName);
        good.assign(std::istreambuf_iterator<char>(in), {});
        asked_of(standin);
    }
    ASSERT_GT(good.size(), 100u);
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        return at == std::string::npos ? std::string("(not found)") : text.replace(at, from.size(), to);
    };
    namespace fs = std::filesystem;
    // Written as the program writes its file (0600), unless a case says otherwise.
    auto put = [](const std::string& file, const std::string& text) {
        std::ofstream(file) << text;
        ::chmod(file.c_str(), 0600);
    };
    struct Case {
        const char* name;
        bool make_folder;  // 0700, as the program makes it
        std::function<void(const std::string& folder, const std::string& file)> spoil;
        Asked first;     // what the run that finds the store asks
        bool rewritten;  // whether the run after it is a repeat run
    } const cases[] = {
        // The fixture itself: the sound store, as a run left it, is used.
        {"a sound store", true, [&](const std::string&, const std::string& file) { put(file, good); }, kRepeatRun, true},
        {"no folder", false, [](const std::string&, const std::string&) {}, kFirstRun, true},
        {"empty file", true, [&](const std::string&, const std::string& file) { put(file, ""); }, kFirstRun, true},
        {"corrupt", true, [&](const std::string&, const std::string& file) {
             put(file, "{\"format\": \"tarnivex kept answers\", \"version\": 1, \"symbols\": {\"KO\": ");
         }, kFirstRun, true},
        {"truncated", true, [&](const std::string&, const std::string& file) { put(file, good.substr(0, good.size() / 2)); },
         kFirstRun, true},
        {"another version", true, [&](const std::string&, const std::string& file) {
             put(file, replaced(good, "\"version\": 1", "\"version\": 2"));
         }, kFirstRun, true},
        {"another service", true, [&](const std::string&, const std::string& file) {
             put(file, replaced(good, "127.0.0.1", "127.0.0.2"));
         }, kFirstRun, true},
        {"readable by others", true, [&](const std::string&, const std::string& file) {
             put(file, good);
             ::chmod(file.c_str(), 0644);
         }, kFirstRun, true},
        {"a link in the file's place", true, [&](const std::string& folder, const std::string& file) {
             put(folder + "/elsewhere", good);
             fs::create_symlink(folder + "/elsewhere", file);
         }, kFirstRun, true},
        // The user's own folder open to others is made private and used (before: every run a first run).
        {"folder open to others", true, [&](const std::string& folder, const std::string& file) {
             put(file, good);
             ::chmod(folder.c_str(), 0755);
         }, kRepeatRun, true},
        {"unwritable: a folder in the file's place", true, [](const std::string&, const std::string& file) {
             ::mkdir(file.c_str(), 0700);
         }, kFirstRun, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = folder_in(dir);
        ::mkdir((dir.path() + "/cache").c_str(), 0700);
        if (c.make_folder) ::mkdir(folder.c_str(), 0700);
        c.spoil(folder, folder + "/" + kKeptFileName);
        auto store = make_kept_file(folder);
        expect_whole_sheet(run_once(standin, store.get(), kSheet));
        EXPECT_EQ(asked_of(standin), c.first);
        expect_whole_sheet(run_once(standin, store.get(), kSheet));
        EXPECT_EQ(asked_of(standin), c.rewritten ? kRepeatRun : kFirstRun);
    }
}

TEST(KeptAnswers, TheFolderAndTheFileAreTheUsersAlone) {
    StandIn standin(market(), {"--now", kNow});
    TempDir dir;
    // Its parents are made as well, as a cache folder's are.
    const std::string folder = dir.path() + "/home/.cache/tarnivex";
    auto store = make_kept_file(folder);
    const mode_t before = ::umask(0);  // whatever the user's umask, the modes are these
    run_once(standin, store.get(), kSheet);
    ::umask(before);
    struct stat st{};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((dir.path() + "/home/.cache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat((folder + "/" + kKeptFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Nothing but the file and the lock two runs take turns under: the temporary one was renamed over it.
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) entries.insert(entry.path().filename().string());
    EXPECT_EQ(entries, (std::set<std::string>{kKeptFileName, std::string(kKeptFileName) + ".lock"}));
    ASSERT_EQ(::stat((folder + "/" + kKeptFileName + ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(KeptAnswers, TheFolderIsTheUsersCacheFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> folder;
    } const cases[] = {
        {"/x/cache", "/home/u", "/x/cache/tarnivex"},
        {nullptr, "/home/u", "/home/u/.cache/tarnivex"},
        {"", "/home/u", "/home/u/.cache/tarnivex"},
        {"relative/cache", "/home/u", "/home/u/.cache/tarnivex"},
        {nullptr, nullptr, std::nullopt},
    };
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const std::optional<std::string> saved_xdg = xdg ? std::optional<std::string>(xdg) : std::nullopt;
    const std::optional<std::string> saved_home = home ? std::optional<std::string>(home) : std::nullopt;
    auto set = [](const char* name, const char* value) { value ? ::setenv(name, value, 1) : ::unsetenv(name); };
    for (const Case& c : cases) {
        set("XDG_CACHE_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(kept_folder(), c.folder) << (c.xdg ? c.xdg : "(unset)");
    }
    set("XDG_CACHE_HOME", saved_xdg ? saved_xdg->c_str() : nullptr);
    set("HOME", saved_home ? saved_home->c_str() : nullptr);
}

}  // namespace
}  // namespace tarnivex
