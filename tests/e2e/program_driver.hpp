#pragma once
// Runs the real tarnivex as a user would meet it, on the run's virtual display: the
// market stand-in on loopback, the local clock fixed in Japan time, the selection dialog
// answered and every box closed with keys, each window's title read as it appears.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "processes.hpp"

namespace tarnivex::testing {

// The market stand-in serving a quotes file (its bundled sample by default).
class StandIn {
public:
    StandIn(const std::string& work_dir, const std::vector<std::string>& extra_args = {});
    std::string url() const { return url_; }

private:
    Process process_;
    std::string url_;
};

struct ProgramOptions {
    std::optional<std::string> my_name;  // nullopt: MY_NAME not set
    std::string office;                  // TARNIVEX_OFFICE
    std::string market_url;              // TARNIVEX_MARKET_URL
    std::string local_time;              // "2026-12-16 07:10:00" in Asia/Tokyo; empty: real clock
    std::vector<std::string> dialog_keys{"Return"};
    std::string screenshot_dir;          // a PNG of the screen for every box when set
    // XDG_CACHE_HOME of the run, where it keeps the service's answers; empty: TARNIVEX_CACHE=0.
    std::string cache_home;
};

struct SeenWindow {
    std::string title;
    double seconds = 0;  // after the program's start
    std::string screenshot;
};

// A box as the program echoes it on standard error: "Tarnivex [title]", then each line of
// its text indented by two spaces.
struct SeenBox {
    std::string title;
    std::string text;
};

struct ProgramRun {
    int exit_status = -1;
    std::vector<SeenWindow> windows;  // in the order they appeared
    std::string output;               // stdout and stderr
    std::vector<std::string> titles() const;
    std::vector<SeenBox> boxes() const;  // from `output`, in the order they were shown

    // From the start to the appearance of the last window (the closing box).
    double seconds_to_last_window() const { return windows.empty() ? 0 : windows.back().seconds; }
};

// The display of the run (TARNIVEX_DISPLAY_STATE names the state file of display.py).
std::string test_display();

// The tarnivex under test: the build's, or the one TARNIVEX_E2E_PROGRAM names (the program
// as a package installed it).
std::string program_path();

// The environment that fixes the program's local clock at `local_time` in Japan.
std::vector<std::string> fixed_clock_env(const std::string& local_time);

ProgramRun run_program(const ProgramOptions& options, const std::string& work_dir);

// Starts a first program, and `after` that a second one, answering the windows of both;
// returns both runs once both have ended.
std::pair<ProgramRun, ProgramRun> run_second_program_during_first(const ProgramOptions& first_options,
                                                                  const ProgramOptions& second_options,
                                                                  std::chrono::milliseconds after,
                                                                  const std::string& work_dir);

// Answers the windows of the program with this pid, as run_program does, until `ended`
// says it has ended or a minute has passed; `start` is when it was started.
void answer_windows(pid_t pid, const std::function<bool()>& ended, const ProgramOptions& options,
                    std::chrono::steady_clock::time_point start, ProgramRun& run);

// The Unix instant of a local time in Japan (UTC+9).
long long japan_unix_seconds(const std::string& local_time);

}  // namespace tarnivex::testing
