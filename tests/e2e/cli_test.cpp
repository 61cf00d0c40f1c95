// The program's answers to --help and --version, tried as a new user would: they print and
// exit 0 with no office and no service anywhere, where a refresh would end with status 1.
// Any other argument is still ignored, so such a run still tries the office.
#include <gtest/gtest.h>

#include <unistd.h>

#include "common/described.hpp"
#include "program_driver.hpp"
#include "ui/messages.hpp"

using namespace tarnivex::testing;

namespace {

struct CliRun {
    int status;
    std::string output;  // stdout and stderr
};

// Nothing listens on the office's pipe or the market's port, and no X server serves the
// display: Qt starts, finds no display and falls back to its offscreen platform, so a run
// that gets going fails at its first box. No runtime dir, as outside a login session.
// `lang` is the locale the program runs in (LC_ALL and LC_MESSAGES unset).
CliRun run_with(const std::vector<std::string>& args, const std::string& dir, const std::string& lang = "C.UTF-8") {
    std::vector<std::string> argv{program_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    Process program(argv,
                    {"TARNIVEX_OFFICE=pipe,name=tarnivex-nobody-" + std::to_string(::getpid()),
                     "TARNIVEX_MARKET_URL=http://127.0.0.1:9", "MY_NAME=保有株管理", "DISPLAY=:64999", "WAYLAND_DISPLAY",
                     "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "LANG=" + lang, "LC_ALL", "LC_MESSAGES",
                     "TARNIVEX_CACHE=0"},
                    dir + "/out.log");
    const int status = program.wait(std::chrono::seconds(30));
    return {status, program.output()};
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = make_temp_dir("tarnivex-cli-"); }
    void TearDown() override { remove_tree(dir_); }
    std::string dir_;
};

}  // namespace

TEST_F(CliTest, HelpSaysWhatTheProgramDoesAndReadsAndExitsWithoutARefresh) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const CliRun run = run_with({"extra", option}, dir_);
        EXPECT_EQ(run.status, 0) << run.output;
        for (const char* said : {"Usage: tarnivex", "LibreOffice", "MY_NAME", "保有株管理", "TARNIVEX_OFFICE",
                                 "pipe,name=tarnivex", "TARNIVEX_MARKET_URL", "TZ=Asia/Tokyo"}) {
            EXPECT_NE(run.output.find(said), std::string::npos) << said << " missing from:\n" << run.output;
        }
        EXPECT_EQ(run.output.find("Tarnivex:"), std::string::npos) << "a refresh was tried:\n" << run.output;
    }
}

TEST_F(CliTest, HelpIsInJapaneseWhereTheLocaleIsJapanese) {
    struct Case {
        const char* name;
        const char* lang;
        const char* said;
        const char* guide;  // how the guide is named, as the user's guide itself is titled
    } const cases[] = {
        {"Japanese", "ja_JP.UTF-8", "使い方: tarnivex", "使い方ガイド\n/usr/share/doc/tarnivex/guide-ja.html"},
        {"Japanese, bare", "ja", "使い方: tarnivex", "使い方ガイド\n/usr/share/doc/tarnivex/guide-ja.html"},
        {"English", "en_US.UTF-8", "Usage: tarnivex", "/usr/share/doc/tarnivex/guide-ja.html"},
        {"C", "C", "Usage: tarnivex", "/usr/share/doc/tarnivex/guide-ja.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = run_with({"--help"}, dir_, c.lang);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.rfind(c.said, 0), 0u) << run.output;
        EXPECT_NE(run.output.find(c.guide), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("「連絡先と新しい版」"), std::string::npos) << "where to turn:\n" << run.output;
        for (const char* named : {"MY_NAME", "保有株管理", "TARNIVEX_OFFICE", "pipe,name=tarnivex", "TARNIVEX_MARKET_URL",
                                  "TARNIVEX_USER_AGENT", "TARNIVEX_CACHE", "TZ=Asia/Tokyo"}) {
            EXPECT_NE(run.output.find(named), std::string::npos) << named << " missing from:\n" << run.output;
        }
    }
}

TEST_F(CliTest, VersionPrintsTheProjectVersionOnly) {
    const CliRun run = run_with({"--version"}, dir_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "tarnivex " TARNIVEX_VERSION "\n");
}

TEST_F(CliTest, OtherArgumentsAreIgnoredAndTheRefreshIsTriedWithoutTheRuntimeDirNotice) {
    const CliRun run = run_with({"--verbose", "保有株管理"}, dir_);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Tarnivex: " + std::string(tarnivex::messages::kNoDisplay)), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("no display to show a window on"), std::string::npos) << "the detail" << run.output;

    EXPECT_NE(run.output.find("qt.qpa.xcb: could not connect"), std::string::npos) << "Qt's own messages still pass:\n"
                                                                                   << run.output;
    EXPECT_EQ(run.output.find("XDG_RUNTIME_DIR"), std::string::npos) << run.output;
}
