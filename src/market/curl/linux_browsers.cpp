/*
 * Finds the Chrome-family and Firefox installations and their major versions. Chrome and Chromium
 * binaries are spawned directly with --version, and their standard output is read through a pipe
 * under a two-second deadline. Firefox's version is read from an application.ini file. The text
 * goes to major_in_version_output or major_in_application_ini. Each family adds at most one entry,
 * in the order Chrome then Firefox.
 */
#include "market/curl/linux_browsers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace tarnivex {

namespace {

constexpr int kVersionWaitMs = 2000;

// What `program --version` prints on its standard output, within kVersionWaitMs; empty when it
// cannot be run or says nothing in time (then it is ended).
std::string version_output(const char* program) {
    // A path that is missing or not executable counts as no browser there, and nothing is spawned.
    if (access(program, X_OK) != 0) return {};
    int out[2];
    // Both ends close on exec, so no other child inherits them; the child's standard output is a
    // dup2 copy, which does not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>("--version"), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed here, or read would never see end of file while this
    // process still holds it.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {};
    }
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kVersionWaitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{out[0], POLLIN, 0};
        // A passed deadline, or a poll that times out or fails, kills the child; whatever was read
        // so far is still returned.
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Output past 4096 bytes also ends the child; the text read, up to one buffer over the
        // cap, is returned as it is.
        if (text.size() > 4096) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(out[0]);
    int status = 0;
    // Reaps the child, whether it was killed or finished, so no zombie is left behind.
    waitpid(pid, &status, 0);
    return text;
}

std::string file_text(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<InstalledBrowser> installed_linux_browsers() {
    std::vector<InstalledBrowser> browsers;
    // Chrome and Chromium count once: the first path whose output yields a major wins, and the
    // later paths are not run.
    for (const char* program : {"/usr/bin/google-chrome-stable", "/usr/bin/google-chrome", "/usr/bin/chromium",
                                "/usr/bin/chromium-browser"}) {
        if (auto major = major_in_version_output(version_output(program))) {
            browsers.push_back({BrowserKind::linux_chrome, *major});
            break;
        }
    }
    for (const char* ini : {"/usr/lib/firefox/application.ini", "/usr/lib/firefox-esr/application.ini",
                            "/opt/firefox/application.ini"}) {
        if (auto major = major_in_application_ini(file_text(ini))) {
            browsers.push_back({BrowserKind::linux_firefox, *major});
            break;
        }
    }
    return browsers;
}

}  // namespace tarnivex
