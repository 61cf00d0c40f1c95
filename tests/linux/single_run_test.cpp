// The run's lock: one per office however its connection is spelt, and the user's own, so
// that no other local user can take it and refuse every run.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/linux/single_run.hpp"
#include "common/error.hpp"
#include "launcher/messages.hpp"

using namespace tarnivex;

namespace {

// The description a SingleRun fails with, or "" when it holds the lock.
std::string refusal(const std::string& connection, std::optional<SingleRun>& held) {
    try {
        held.emplace(connection);
        return "";
    } catch (const Error& e) {
        return e.what();
    }
}

// A folder of the test's own, 0700, as XDG_RUNTIME_DIR is.
struct RuntimeDir {
    RuntimeDir() {
        char name[] = "/tmp/tarnivex-lock-test-XXXXXX";
        path = ::mkdtemp(name);
        previous = std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR")) : std::nullopt;
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    }
    ~RuntimeDir() {
        if (previous) ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(path);
    }
    std::string path;
    std::optional<std::string> previous;
};

}  // namespace

TEST(OfficeKey, OneOfficeHoweverItsConnectionIsSpelt) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"socket,host=localhost,port=2002", "socket,host=127.0.0.1,port=2002", true},
        {"socket,host=localhost,port=2002", "Socket, Host=LOCALHOST , port=02002 ,tcpNoDelay=1", true},
        {"socket,host=127.0.0.1,port=2002", "socket,host=::1,port=2002", true},
        {"socket,host=localhost,port=2002", "socket,host=localhost,port=2003", false},
        {"pipe,name=tarnivex", "pipe,name=tarnivex", true},
        {"pipe,name=tarnivex", "pipe,name=Tarnivex", false},
        {"pipe,name=tarnivex", "socket,host=localhost,port=2002", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(office_key(c.a) == office_key(c.b), c.same) << c.a << " / " << c.b << ": " << office_key(c.a) << " "
                                                              << office_key(c.b);
    }
    EXPECT_EQ(office_key("socket,host=localhost,port=2002"), "socket:loopback:2002");
}

TEST(SingleRun, ASecondRunOnTheSameOfficeIsRefusedUntilTheFirstEnds) {
    RuntimeDir dir;
    std::optional<SingleRun> first, second, other;
    ASSERT_EQ(refusal("socket,host=localhost,port=2002", first), "");
    EXPECT_EQ(refusal("socket,host=127.0.0.1,port=2002", second), messages::kAlreadyRunning) << "the same office";
    EXPECT_EQ(refusal("pipe,name=tarnivex", other), "") << "another office";
    first.reset();
    EXPECT_EQ(refusal("socket,host=127.0.0.1,port=2002", second), "") << "free again once the first ended";
}

TEST(SingleRun, AFolderOpenToOthersIsNotUsed) {
    RuntimeDir dir;
    ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
    std::optional<SingleRun> held;
    const std::string why = refusal("pipe,name=tarnivex", held);
    EXPECT_NE(why.find("this user's alone"), std::string::npos) << why;
}

// The reported attack: another local user (uid 65534 here) takes what it can of the lock of
// this user's office before this user's run starts. Needs root to become that user.
TEST(SingleRun, AnotherUserCannotTakeTheLockOfThisUsersRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a part of the test as another user (uid 65534)";
    RuntimeDir dir;
    const std::string connection = "socket,host=localhost,port=2002";
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        // The earlier lock's name, predictable from this user's uid and the office.
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char ch : connection) h = (h ^ ch) * 1099511628211ull;
        const int n = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "tarnivex-run-0-%016llx",
                                    static_cast<unsigned long long>(h));
        ::bind(sock, reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n));
        // This user's folder is closed to it; its own lock of the same office is its own.
        std::optional<SingleRun> in_theirs, in_own;
        const bool took_theirs = refusal(connection, in_theirs).empty();
        ::unsetenv("XDG_RUNTIME_DIR");
        const bool took_own = refusal(connection, in_own).empty();
        const char answer = took_theirs ? 'T' : took_own ? 'O' : 'N';
        (void)!::write(ready[1], &answer, 1);
        char wait_for;
        (void)!::read(done[0], &wait_for, 1);
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_NE(answer, 'T') << "the other user took a lock in this user's folder";
    EXPECT_EQ(answer, 'O') << "the other user holds a lock of its own";
    std::optional<SingleRun> mine;
    EXPECT_EQ(refusal(connection, mine), "") << "this user's run is not refused";
    (void)!::write(done[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::filesystem::remove_all("/tmp/tarnivex-65534");
}
