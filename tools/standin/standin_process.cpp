#include "standin_process.hpp"

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace tarnivex::testing {

StandIn::StandIn(const nlohmann::json& data, std::vector<std::string> args) {
    char name[] = "/tmp/tarnivex-standin-XXXXXX";
    // mkstemp creates the file under a unique name in place of the X's; it is closed here and
    // reopened by name to write the JSON.
    const int fd = mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot create the data file");
    close(fd);
    data_path_ = name;
    std::ofstream(data_path_) << data.dump();

    std::vector<std::string> argv_text = {TARNIVEX_STANDIN_EXE, "--data", data_path_};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers point into argv_text, which must stay alive until posix_spawn has used them.
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("cannot create a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and the read end is closed in the child.
    // The parent then closes its own write end, so a child that exits makes read() return 0
    // instead of blocking.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        throw std::runtime_error("cannot start the stand-in");
    }
    // "listening 127.0.0.1:PORT", and with a second host "second 127.0.0.1:PORT up|down"
    const bool two_hosts = std::find(args.begin(), args.end(), "--second-host") != args.end();
    std::string line;
    pollfd p{pipe_fds[0], POLLIN, 0};
    auto lines = [&] { return std::count(line.begin(), line.end(), '\n'); };
    // Reads until one line has arrived, or two with a second host. Each wait lasts up to ten
    // seconds, and a timeout, an error or the end of output ends the loop with whatever was read.
    while (lines() < (two_hosts ? 2 : 1) && poll(&p, 1, 10000) > 0) {
        char buffer[128];
        const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    const std::size_t second_at = line.find("\nsecond 127.0.0.1:");
    // A child that printed anything else, or no second line when one was expected, is killed and
    // reaped before the throw.
    if (line.rfind("listening 127.0.0.1:", 0) != 0 || (two_hosts && second_at == std::string::npos)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the stand-in did not start: " + line);
    }
    // stoi reads the digits after the prefix and stops at the newline.
    port_ = std::stoi(line.substr(std::strlen("listening 127.0.0.1:")));
    if (two_hosts) second_port_ = std::stoi(line.substr(second_at + std::strlen("\nsecond 127.0.0.1:")));
}

StandIn::~StandIn() {
    if (pid_ > 0) {
        // Sends SIGTERM, then waitpid blocks until the child has exited.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove(data_path_);
}

std::string StandIn::base(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

std::string StandIn::second_base(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(second_port_);
}

std::string StandIn::control(const std::string& what) const {
    // Uses a new client for each call, always to the first port; a failed connection or any status
    // other than 200 throws.
    httplib::Client client("127.0.0.1", port_);
    const auto result = client.Get(("/__control/" + what).c_str());
    if (!result || result->status != 200) throw std::runtime_error("control request failed: " + what);
    return result->body;
}

nlohmann::json StandIn::log() const { return nlohmann::json::parse(control("log")); }

std::vector<std::string> StandIn::requests() const { return log()["requests"].get<std::vector<std::string>>(); }

TempDir::TempDir() {
    char name[] = "/tmp/tarnivex-test-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    path_ = name;
}

TempDir::~TempDir() { std::filesystem::remove_all(path_); }

}  // namespace tarnivex::testing
