#pragma once
// Child processes of the end-to-end tests: started with an environment of their own,
// their output kept in a file, waited for, and stopped by their process id only.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarnivex::testing {

class Process {
public:
    // Starts argv[0] (looked up in PATH) with the current environment changed by `env`:
    // "NAME=value" sets, "NAME" alone removes. stdout and stderr go to `output_path`.
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string output_path);
    ~Process();  // stops it if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status once it has ended (128 + signal when killed); nullopt while it runs.
    std::optional<int> poll();
    // Waits up to `timeout`, then stops it; the exit status.
    int wait(std::chrono::milliseconds timeout);
    // SIGTERM, a short grace, then SIGKILL.
    void stop();
    std::string output() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string output_path_;
};

// Runs a short helper (xdotool, xprop) to its end and gives its stdout.
std::string capture(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

std::string read_text_file(const std::string& path);
// A new empty directory under /tmp.
std::string make_temp_dir(const std::string& prefix);
void remove_tree(const std::string& path);

}  // namespace tarnivex::testing
