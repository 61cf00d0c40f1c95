/*
 * Runs the program under test as a child process and acts as its user on the X display named by
 * the run's state file. run_program builds the child's environment from ProgramOptions.
 * answer_windows then polls xdotool for the visible windows of that pid, reads each title with
 * xprop, records each window when first seen and sends it keys, until the program ends or a minute
 * passes. Once the program has been waited for, its combined output is parsed into the boxes it
 * echoed, and every box is checked against the language rule. run_second_program_during_first
 * answers the first program's windows on a thread while the second program runs in the foreground.
 */
#include "program_driver.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "box_language.hpp"
#include "ui/layout.hpp"
#include "workbook/date_time.hpp"

namespace tarnivex::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The seconds elapsed since `start`, as a fraction.
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Empty lines are dropped, so a helper's trailing newline never yields an empty window id.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// `_NET_WM_NAME(UTF8_STRING) = "確認"` gives 確認.
std::string window_title(const std::string& id, const std::string& display) {
    // Takes the text between the first and the last double quote. Without a quoted value, as for a
    // window that has no name yet, the title is empty.
    const std::string out = capture({"xprop", "-id", id, "_NET_WM_NAME"}, {"DISPLAY=" + display, "LANG=C.UTF-8"});
    const auto first = out.find('"');
    const auto last = out.rfind('"');
    if (first == std::string::npos || last <= first) return "";
    return out.substr(first + 1, last - first - 1);
}

}  // namespace

std::vector<std::string> ProgramRun::titles() const {
    std::vector<std::string> out;
    for (const auto& w : windows) out.push_back(w.title);
    return out;
}

// Reads the first "display=" line of the state file: "display=:99" gives ":99". Without the
// variable, or without such a line, the display is empty.
std::string test_display() {
    const char* path = std::getenv("TARNIVEX_DISPLAY_STATE");
    if (path == nullptr) return "";
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("display=", 0) == 0) return line.substr(8);
    }
    return "";
}

long long japan_unix_seconds(const std::string& local_time) {
    int y, mo, d, h, mi, s;
    // All six fields must parse, or the text is refused.
    if (std::sscanf(local_time.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) {
        throw std::invalid_argument("not a local time: " + local_time);
    }
    // Counts the local time as if it were UTC, then takes nine hours off: 07:10 on the 16th
    // becomes 22:10 UTC on the 15th.
    return days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - 9 * 3600;
}

StandIn::StandIn(const std::string& work_dir, const std::vector<std::string>& extra_args)
    : process_([&] {
          std::vector<std::string> argv{TARNIVEX_STANDIN_PATH};
          argv.insert(argv.end(), extra_args.begin(), extra_args.end());
          return argv;
      }(), {}, work_dir + "/standin.log") {
    // Its first line says where it listens.
    const auto start = Clock::now();
    while (since(start) < 10) {
        const std::string out = process_.output();
        const auto at = out.find("listening ");
        const auto end = out.find('\n', at);
        if (at != std::string::npos && end != std::string::npos) {
            url_ = "http://" + out.substr(at + 10, end - at - 10);
            return;
        }
        if (process_.poll()) throw std::runtime_error("the stand-in exited: " + out);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the stand-in did not say where it listens");
}

std::string program_path() {
    const char* installed = std::getenv("TARNIVEX_E2E_PROGRAM");
    // An empty TARNIVEX_E2E_PROGRAM counts as unset.
    return installed != nullptr && *installed != '\0' ? installed : TARNIVEX_PROGRAM_PATH;
}

// FAKETIME's "@" form starts the faked clock at that instant and lets it run on. The monotonic
// clock is left real.
std::vector<std::string> fixed_clock_env(const std::string& local_time) {
    // The library itself rather than the faketime wrapper, so the pid is the program's.
    return {"LD_PRELOAD=" TARNIVEX_FAKETIME_LIBRARY, "FAKETIME=@" + local_time, "FAKETIME_DONT_FAKE_MONOTONIC=1"};
}

namespace {

std::vector<std::string> program_env(const ProgramOptions& options, const std::string& work_dir) {
    const std::string display = test_display();
    // Without a display no window could be answered, so the run fails at once.
    if (display.empty()) throw std::runtime_error("no display: run through ctest");
    std::vector<std::string> env{"DISPLAY=" + display, "TZ=Asia/Tokyo", "LANG=C.UTF-8", "QT_QPA_PLATFORM=xcb",
                                 "TARNIVEX_OFFICE=" + options.office, "TARNIVEX_MARKET_URL=" + options.market_url};
    // Unless a test names a cache folder of its own, each run asks the stand-in as a first run
    // does and nothing goes into the user's cache folder. The note of the settings a run switched
    // off is written even then: it goes into the test's own folder, so that a run a test ends
    // on purpose never leaves a note for another test's run (or the user's) to find.
    if (options.cache_home.empty()) {
        env.push_back("TARNIVEX_CACHE=0");
        env.push_back("XDG_CACHE_HOME=" + work_dir + "/cache-of-the-test");
    } else {
        // A bare name removes TARNIVEX_CACHE from the inherited environment, so an inherited value
        // cannot switch keeping off.
        env.push_back("TARNIVEX_CACHE");
        env.push_back("XDG_CACHE_HOME=" + options.cache_home);
    }
    // Without a name, MY_NAME is removed, so a value in the test's own environment cannot leak
    // into the run.
    env.push_back(options.my_name ? "MY_NAME=" + *options.my_name : "MY_NAME");
    // An empty local time leaves the program on the real clock.
    if (!options.local_time.empty()) {
        for (const std::string& e : fixed_clock_env(options.local_time)) env.push_back(e);
    }
    return env;
}

// Every run of the suite holds every box it saw to the language rule: a failure names the
// box and the English it found.
void expect_japanese_boxes(const ProgramRun& run) {
    // EXPECT rather than ASSERT, so every box is checked and each offending box is reported.
    for (const SeenBox& box : run.boxes()) {
        const std::string english = english_outside_detail(box.text);
        EXPECT_TRUE(english.empty()) << "the box " << box.title << " holds the English \"" << english
                                     << "\" before its detail:\n"
                                     << box.text;
    }
}

}  // namespace

std::vector<SeenBox> ProgramRun::boxes() const {
    std::vector<SeenBox> out;
    std::istringstream in(output);
    std::string line;
    bool in_box = false;
    while (std::getline(in, line)) {
        // "Tarnivex [" is 10 characters and the closing "]" is one more, so "Tarnivex [確認]" gives
        // the title "確認".
        if (line.rfind("Tarnivex [", 0) == 0 && line.back() == ']') {
            out.push_back(SeenBox{line.substr(10, line.size() - 11), ""});
            in_box = true;
        } else if (in_box && line.rfind("  ", 0) == 0) {
            std::string& text = out.back().text;
            if (!text.empty() || line.size() > 2) text += (text.empty() ? "" : "\n") + line.substr(2);
        } else {
            in_box = false;
        }
    }
    return out;
}

ProgramRun run_program(const ProgramOptions& options, const std::string& work_dir) {
    ProgramRun run;
    // The start is taken before the spawn, so each window's time counts from the program's start.
    const auto start = Clock::now();
    Process program({program_path()}, program_env(options, work_dir), work_dir + "/tarnivex.log");
    answer_windows(program.pid(), [&] { return program.poll().has_value(); }, options, start, run);
    // The program should end by itself; one second after the answering loop returns, it is
    // stopped. Its output is read only after that, when the log is complete.
    run.exit_status = program.wait(std::chrono::milliseconds(1000));
    run.output = program.output();
    expect_japanese_boxes(run);
    return run;
}

std::pair<ProgramRun, ProgramRun> run_second_program_during_first(const ProgramOptions& first_options,
                                                                  const ProgramOptions& second_options,
                                                                  std::chrono::milliseconds after,
                                                                  const std::string& work_dir) {
    ProgramRun first;
    const auto start = Clock::now();
    Process program({program_path()}, program_env(first_options, work_dir), work_dir + "/tarnivex-first.log");
    // The lambda holds `program` and `first` by reference, so join must come before either is read
    // or destroyed.
    std::thread answering([&] {
        answer_windows(program.pid(), [&] { return program.poll().has_value(); }, first_options, start, first);
    });
    std::this_thread::sleep_for(after);
    // The second run blocks this thread and answers its own windows. Both loops send keys on the
    // same display, each only to windows of its own pid.
    ProgramRun second = run_program(second_options, work_dir);
    answering.join();
    first.exit_status = program.wait(std::chrono::milliseconds(1000));
    first.output = program.output();
    expect_japanese_boxes(first);
    return {std::move(first), std::move(second)};

}

void answer_windows(pid_t pid, const std::function<bool()>& ended, const ProgramOptions& options,
                    Clock::time_point start, ProgramRun& run) {
    const std::string display = test_display();
    std::map<std::string, double> answered;  // window id -> when keys were last sent
    // Each pass lists the program's visible windows anew, every 30 ms, for at most sixty seconds.
    while (!ended() && since(start) < 60) {
        const std::string pid_text = std::to_string(pid);
        for (const auto& id : lines(capture({"xdotool", "search", "--onlyvisible", "--pid", pid_text}, {"DISPLAY=" + display}))) {
            auto it = answered.find(id);
            // A window answered less than a second ago is left alone. A box still open a second
            // after its keys gets them again.
            if (it != answered.end() && since(start) - it->second < 1.0) continue;
            const std::string title = window_title(id, display);
            // The preparing window of the start closes itself as the updating window does; it
            // may be gone before a look finds it, so it is not among the windows seen.
            if (title == layout::kPreparingTitle) continue;
            // An empty title means a window not yet named. It is skipped without being recorded,
            // so a later pass looks at it again.
            if (title.empty() || title == "更新中") {
                if (it == answered.end() && title == "更新中") {
                    run.windows.push_back({title, since(start), ""});
                    // The far-future time keeps the check above true on every later pass, so this
                    // window is recorded once and never sent keys.
                    answered[id] = 1e9;  // closes itself
                }
                continue;
            }
            // A window is recorded on first sight only. Its screenshot is numbered by its place
            // among the recorded windows, counting from 1.
            if (it == answered.end()) {
                SeenWindow seen{title, since(start), ""};
                if (!options.screenshot_dir.empty()) {
                    seen.screenshot = options.screenshot_dir + "/" + std::to_string(run.windows.size() + 1) + ".png";
                    capture({"import", "-window", "root", seen.screenshot}, {"DISPLAY=" + display});
                }
                run.windows.push_back(seen);
            }
            // Only the selection dialog gets the test's keys; every other box is closed with
            // Return.
            std::vector<std::string> keys = title == "更新選択" ? options.dialog_keys : std::vector<std::string>{"Return"};
            // --sync waits until the window has focus, and --clearmodifiers releases any held
            // modifiers, so the keys reach this window as plain presses.
            std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", id, "key", "--clearmodifiers"};
            argv.insert(argv.end(), keys.begin(), keys.end());
            capture(argv, {"DISPLAY=" + display});
            answered[id] = since(start);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

}  // namespace tarnivex::testing
