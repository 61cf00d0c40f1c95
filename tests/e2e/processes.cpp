/*
 * Starts child processes with posix_spawnp under a copy of the current environment, edited by
 * "NAME=value" or bare "NAME" entries, and tracks each child by its pid. A Process sends its
 * stdout and stderr to one file and reads that file back on demand. poll reaps the child once
 * without blocking and keeps the decoded status; wait and stop build on poll, so later calls see
 * that same status. capture instead runs a helper to its end through a pipe and returns the
 * helper's stdout. The directory helpers create directories under /tmp and remove only paths that
 * start with /tmp/.
 */
#include "processes.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tarnivex::testing {

namespace {

// Copies the current environment, then applies each change in order. Every entry with that name is
// dropped, and the change is appended only if it holds an "=". So "TZ=Asia/Tokyo" replaces any TZ,
// while a bare "TARNIVEX_CACHE" only removes that variable.
std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    for (const auto& change : changes) {
        const auto eq = change.find('=');
        const std::string name = change.substr(0, eq);
        // Matching on the name plus "=" keeps a change to "TZ" from also removing a variable such
        // as "TZX".
        std::erase_if(env, [&](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
        if (eq != std::string::npos) env.push_back(change);
    }
    return env;
}

// The pointers point into `texts`, so `texts` must outlive the result and must not be resized
// meanwhile; the trailing null ends the array, as posix_spawnp requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// A normal exit gives its exit code; a death by signal gives 128 plus the signal number, so
// SIGKILL (9) reads as 137.
int decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& env, posix_spawn_file_actions_t* actions) {
    auto envs = environment_with(env);
    auto argp = pointers(argv);
    auto envp = pointers(envs);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argp[0] and returns an error number instead of setting errno,
    // so that number goes into the message.
    const int rc = posix_spawnp(&pid, argp[0], actions, nullptr, argp.data(), envp.data());
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::to_string(rc));
    return pid;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string output_path)
    : output_path_(std::move(output_path)) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout is the log file, truncated and created owner-only. The dup2 must come
    // after the open; it makes stderr the same file, so both streams interleave in one log. Stdin
    // is /dev/null.
    posix_spawn_file_actions_addopen(&actions, 1, output_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The file actions are destroyed on both paths, whether the spawn throws or returns.
    try {
        pid_ = spawn(argv, env, &actions);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
}

Process::~Process() { stop(); }

std::optional<int> Process::poll() {
    if (!status_ && pid_ > 0) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs. Once it returns the pid, the
        // child is reaped and a second waitpid on it would fail, so the status is kept in status_.
        if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = decode(status);
    }
    return status_;
}

int Process::wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Checks every 20 ms until the child has ended or the deadline has passed; a child that still
    // runs after that is stopped, which fills status_.
    while (!poll() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!poll()) stop();
    return *status_;
}

void Process::stop() {
    if (pid_ <= 0 || poll()) return;
    kill(pid_, SIGTERM);
    // One hundred checks 20 ms apart give the child about two seconds after SIGTERM. Only then
    // comes SIGKILL, whose blocking waitpid reaps the child.
    for (int i = 0; i < 100 && !poll(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!poll()) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = decode(status);
    }
}

std::string Process::output() const { return read_text_file(output_path_); }

std::string capture(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the write end of the pipe, its copy of the read end is closed,
    // and its stderr is discarded.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    try {
        pid = spawn(argv, env, &actions);
    } catch (...) {
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its own write end, or read would never see end-of-file after the child
    // exits.
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    // Reaps the child; its exit status is not returned.
    waitpid(pid, &status, 0);
    return out;
}

std::string read_text_file(const std::string& path) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string make_temp_dir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates the directory with mode 0700.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void remove_tree(const std::string& path) {
    std::error_code ignored;
    // Only paths that start with "/tmp/" are removed, and any error is ignored.
    if (path.rfind("/tmp/", 0) == 0) std::filesystem::remove_all(path, ignored);
}

}  // namespace tarnivex::testing
