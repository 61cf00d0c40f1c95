// The office extension as a user meets it: installed with `unopkg add` into a private
// profile, the office restarted with no --accept, and its 株価更新 menu chosen through UNO.
// The office of this suite listens on the program's default pipe only because of the
// extension, so the program started from the menu reaches it with no TARNIVEX_OFFICE.
// The tarnivex the menu starts is found in the office's PATH: a small launcher there runs
// the program under test with the clock fixed, as the other end-to-end runs do.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "office_session.hpp"
#include "program_driver.hpp"
#include "workbook/calc/calc_host.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

const char* const kInWindow = "2026-12-16 07:10:00";
const std::string kDefaultConnection = "pipe,name=tarnivex";

std::string g_dir;
std::unique_ptr<StandIn> g_standin;

std::string state_file() { return g_dir + "/extension-office.state"; }
std::string launch_file(const std::string& what) { return g_dir + "/launch." + what; }
bool exists(const std::string& path) { return std::filesystem::exists(path); }

std::string first_line(const std::string& path) {
    std::string text = read_text_file(path);
    return text.substr(0, text.find('\n'));
}

// What the office finds as `tarnivex` in its PATH: notes the MY_NAME it was handed (or
// "(unset)"), starts the program under test with the clock fixed, notes its pid, and once
// it has ended its exit status.
void write_launcher(const std::string& bin_dir) {
    std::filesystem::create_directories(bin_dir);
    std::string clock;
    for (const std::string& e : fixed_clock_env(kInWindow)) clock += " '" + e + "'";
    const std::string path = bin_dir + "/tarnivex";
    std::ofstream(path) << "#!/bin/sh\n"
                        << "printf '%s\\n' \"${MY_NAME-(unset)}\" > '" << launch_file("name") << "'\n"
                        << "env TZ=Asia/Tokyo" << clock << " '" << program_path() << "' \"$@\" &\n"
                        << "echo $! > '" << launch_file("pid.tmp") << "' && mv '" << launch_file("pid.tmp") << "' '"
                        << launch_file("pid") << "'\n"
                        << "wait $!\n"
                        << "echo $? > '" << launch_file("status.tmp") << "' && mv '" << launch_file("status.tmp")
                        << "' '" << launch_file("status") << "'\n";
    ::chmod(path.c_str(), 0755);
}

// Runs office.py to its end; its exit status.
int office_tool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv{TARNIVEX_SYSTEM_PYTHON, TARNIVEX_OFFICE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    Process tool(argv, env, g_dir + "/office-tool.log");
    const int status = tool.wait(std::chrono::minutes(4));
    if (status != 0) std::cerr << tool.output();
    return status;
}

// Every sheet of the sample the refresh may touch, as far as the sample reaches.
const std::vector<std::pair<std::string, std::string>> kCompared = {
    {"保有株管理", "A1:X16"}, {"損益管理", "A1:AI16"}, {"資産推移", "A1:O24"}, {"個別株推移", "A1:M20"},
    {"vqログ", "A1:C60"}};

class ExtensionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_dir = make_temp_dir("tarnivex-extension-");
        g_standin = std::make_unique<StandIn>(g_dir, std::vector<std::string>{"--now", std::to_string(japan_unix_seconds(kInWindow))});
        write_launcher(g_dir + "/bin");
        const char* path = std::getenv("PATH");
        // The office hands its own environment to what it starts: the stand-in's address,
        // the display, and a PATH that finds the launcher above.
        const std::vector<std::string> env{"PATH=" + g_dir + "/bin:" + (path ? path : "/usr/bin:/bin"),
                                           "TARNIVEX_MARKET_URL=" + g_standin->url(), "DISPLAY=" + test_display(),
                                           "LANG=C.UTF-8", "QT_QPA_PLATFORM=xcb", "TARNIVEX_OFFICE", "MY_NAME",
                                           "TARNIVEX_CACHE=0"};
        started_ = office_tool({"start", state_file(), "--extension", TARNIVEX_EXTENSION}, env) == 0;
        // One connection of each kind for the suite, made once the office answers.
        if (started_) {
            session_ = std::make_unique<OfficeSession>(kDefaultConnection);
            host_ = std::make_unique<CalcHost>(kDefaultConnection);
        }
    }
    static void TearDownTestSuite() {
        // What the office itself said, when something went wrong (its profile goes next).
        if (::testing::UnitTest::GetInstance()->failed_test_count() > 0 && exists(state_file())) {
            const std::string state = read_text_file(state_file());
            const auto at = state.find("profile=");
            if (at != std::string::npos) {
                const std::string profile = state.substr(at + 8, state.find('\n', at) - at - 8);
                std::cerr << "office.log:\n" << read_text_file(profile + "/office.log") << std::endl;
            }
        }
        host_.reset();
        session_.reset();
        office_tool({"stop", state_file()}, {});
        g_standin.reset();
        remove_tree(g_dir);
    }

    void SetUp() override {
        ASSERT_TRUE(started_) << "the office with the extension did not start listening on " << kDefaultConnection
                              << ":\n" << read_text_file(g_dir + "/office-tool.log");
    }
    void TearDown() override {
        if (session_) session_->close_all();
    }

    // A fresh copy of the sample, loaded hidden, made current, with `sheet` active.
    void open_sample(const std::string& name, const std::string& sheet) {
        const std::string copy = g_dir + "/" + name + ".ods";
        std::filesystem::copy_file(TARNIVEX_SAMPLE_WORKBOOK, copy, std::filesystem::copy_options::overwrite_existing);
        session_->load(copy);
        host_->active_workbook()->sheet(sheet)->activate();
    }
    std::vector<ValueBlock> snapshot() {
        std::vector<ValueBlock> out;
        auto workbook = host_->active_workbook();
        for (const auto& [sheet, range] : kCompared) out.push_back(workbook->sheet(sheet)->read_block(RangeRef::parse(range)));
        return out;
    }
    std::string url_of(const std::string& title) {
        for (const MenuEntry& entry : session_->addon_menu("株価更新")) {
            if (entry.title == title) return entry.url;
        }
        return "";
    }

    static inline bool started_ = false;
    static inline std::unique_ptr<OfficeSession> session_;
    static inline std::unique_ptr<CalcHost> host_;
};

}  // namespace

TEST_F(ExtensionTest, TheMenuInCalcHasEveryRefreshAndEachEntryNamesAMacroTheOfficeFinds) {
    const std::vector<MenuEntry> entries = session_->addon_menu("株価更新");
    std::vector<std::string> titles;
    for (const MenuEntry& entry : entries) {
        titles.push_back(entry.title);
        EXPECT_EQ(entry.context, "com.sun.star.sheet.SpreadsheetDocument") << "a Calc menu only";
        if (entry.url == "private:separator") continue;
        SCOPED_TRACE(entry.title);
        EXPECT_EQ(entry.url.rfind("vnd.sun.star.script:Tarnivex.Menu.", 0), 0u) << entry.url;
        EXPECT_NO_THROW(session_->find_script(entry.url));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"全シート更新", "保有株管理", "損益管理", "買いウォッチ", "売りウォッチ", "",
                                                "更新選択…"}));
}

// Before it starts tarnivex the menu looks for it as /usr/bin/env will, in the office's PATH:
// where it is not, the menu says so in a box of its own instead of failing unseen.
TEST_F(ExtensionTest, TheMenuFindsTarnivexInThePathOrKnowsItIsNotThere) {
    const std::string url = "vnd.sun.star.script:Tarnivex.Menu.TarnivexIn?language=Basic&location=application";
    struct Case {
        const char* name;
        std::string search_path;
        std::string found;
    };
    const Case cases[] = {
        {"the launcher's folder among others", "/nonexistent:" + g_dir + "/bin:/usr/bin", g_dir + "/bin/tarnivex"},
        {"the launcher's folder twice: the first", g_dir + "/bin:" + g_dir + "/bin", g_dir + "/bin/tarnivex"},
        {"not in any folder", "/nonexistent:/usr/share:" + g_dir, ""},
        {"a folder named tarnivex is no program", g_dir + "/folders", ""},
        {"an empty PATH", "", ""},
    };
    std::filesystem::create_directories(g_dir + "/folders/tarnivex");
    for (const Case& c : cases) {
        EXPECT_EQ(session_->call_function(url, c.search_path), c.found) << c.name;
    }
}

TEST_F(ExtensionTest, TheHoldingsEntryRefreshesAsTheProgramDoesWithoutHoldingTheOffice) {
    // What `MY_NAME=保有株管理 tarnivex` does to a copy with its sheet active.
    open_sample("direct", "保有株管理");
    ProgramOptions direct;
    direct.my_name = "保有株管理";
    direct.office = kDefaultConnection;
    direct.market_url = g_standin->url();
    direct.local_time = kInWindow;
    const ProgramRun by_hand = run_program(direct, g_dir);
    ASSERT_EQ(by_hand.exit_status, 0) << by_hand.output;
    const std::vector<ValueBlock> expected = snapshot();

    // The menu entry on another copy, opened on another sheet: the entry activates its own.
    open_sample("menu", "損益管理");
    for (const char* what : {"name", "pid", "status"}) std::filesystem::remove(launch_file(what));
    const std::string url = url_of("保有株管理");
    ASSERT_FALSE(url.empty()) << "no 保有株管理 entry in the 株価更新 menu";
    const auto start = std::chrono::steady_clock::now();
    session_->dispatch(url);
    // The program ends only after its closing box has been answered, so a dispatch that
    // waited for it could not have returned yet.
    EXPECT_FALSE(exists(launch_file("status"))) << "the menu waited for the program";
    while (!exists(launch_file("pid")) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(exists(launch_file("pid"))) << "the menu entry started no tarnivex";
    EXPECT_EQ(first_line(launch_file("name")), "保有株管理");
    const pid_t pid = std::stoi(first_line(launch_file("pid")));

    // While the program runs, the office answers others too.
    ASSERT_FALSE(exists(launch_file("status")));
    EXPECT_EQ(host_->active_workbook()->first_sheet()->name(), "取引履歴");

    ProgramRun from_menu;
    answer_windows(pid, [] { return exists(launch_file("status")); }, direct, start, from_menu);
    ASSERT_TRUE(exists(launch_file("status"))) << "the program did not end";
    EXPECT_EQ(first_line(launch_file("status")), "0");
    ASSERT_FALSE(from_menu.windows.empty());
    EXPECT_EQ(from_menu.windows.back().title, "確認");

    const std::vector<ValueBlock> got = snapshot();
    for (std::size_t i = 0; i < kCompared.size(); ++i) {
        SCOPED_TRACE(kCompared[i].first);
        EXPECT_EQ(got[i], expected[i]);
    }
    EXPECT_EQ(host_->active_workbook()->active_sheet()->name(), "保有株管理");
}
