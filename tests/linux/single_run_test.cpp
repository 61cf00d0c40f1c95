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
#include <iostream>
#include <optional>
#include <vector>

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

// The lock is held in /tmp/tarnivex-UID too, which every test process of this user shares: each
// test takes an office no other test takes, or two tests run side by side refuse each other.
TEST(SingleRun, ASecondRunOnTheSameOfficeIsRefusedUntilTheFirstEnds) {
    RuntimeDir dir;
    std::optional<SingleRun> first, second, other;
    ASSERT_EQ(refusal("socket,host=localhost,port=2912", first), "");
    EXPECT_EQ(refusal("socket,host=127.0.0.1,port=2912", second), messages::kAlreadyRunning) << "the same office";
    EXPECT_EQ(refusal("pipe,name=tarnivex-second-run-test", other), "") << "another office";
    first.reset();
    EXPECT_EQ(refusal("socket,host=127.0.0.1,port=2912", second), "") << "free again once the first ended";
}

// The folder the session names holds the lock only when it is this user's alone; any other
// (WSL2's 0755, WSLg's 0777, one open to the group, another user's) gives way to the private
// folder under /tmp, as an unset variable does: never a refusal.
TEST(SingleRun, ARuntimeFolderNotTheUsersAloneGivesWayToThePrivateTmpFolder) {
    struct Case {
        const char* name;
        mode_t mode;
        bool another_users;
        bool used;
    };
    const Case cases[] = {
        {"the user's own, 0700", 0700, false, true},
        {"WSL2's, open to read (0755)", 0755, false, false},
        {"WSLg's, open to all (0777)", 0777, false, false},
        {"open to the group (0770)", 0770, false, false},
        {"another user's 0700", 0700, true, false},
    };
    const std::string tmp = "/tmp/tarnivex-" + std::to_string(::geteuid());
    for (const Case& c : cases) {
        if (c.another_users && ::geteuid() != 0) {
            std::cout << "skipped (needs root to give a folder to another user): " << c.name << std::endl;
            continue;
        }
        RuntimeDir dir;
        ASSERT_EQ(::chmod(dir.path.c_str(), c.mode), 0) << c.name;
        if (c.another_users) ASSERT_EQ(::chown(dir.path.c_str(), 65534, 65534), 0) << c.name;
        std::string folder;
        std::vector<std::string> folders;
        try {
            folder = lock_folder();
            folders = lock_folders();
        } catch (const Error& e) {
            ADD_FAILURE() << c.name << ": refused: " << e.what();
            continue;
        }
        EXPECT_EQ(folder, c.used ? dir.path : tmp) << c.name;
        const std::vector<std::string> expected = c.used ? std::vector<std::string>{tmp, dir.path} : std::vector<std::string>{tmp};
        EXPECT_EQ(folders, expected) << c.name;
        std::optional<SingleRun> first, second;
        const std::string connection = std::string("pipe,name=tarnivex-modes-") + std::to_string(c.mode);
        EXPECT_EQ(refusal(connection, first), "") << c.name;
        EXPECT_EQ(refusal(connection, second), messages::kAlreadyRunning) << c.name << ": the second run";
    }
}

// A run started from the desktop (the variable set) and one from a shell without it (su, a
// service, a terminal of another session) reach the same office: one refuses the other.
TEST(SingleRun, AStartWithTheRuntimeFolderAndOneWithoutHoldTheSameLock) {
    struct Case {
        const char* name;
        bool first_with_variable;
    };
    const Case cases[] = {{"the desktop's run first", true}, {"the shell's run first", false}};
    for (const Case& c : cases) {
        RuntimeDir dir;
        const auto set = [&](bool with) {
            if (with) ::setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
        };
        const std::string connection = "pipe,name=tarnivex-with-without";
        std::optional<SingleRun> first, second;
        set(c.first_with_variable);
        ASSERT_EQ(refusal(connection, first), "") << c.name;
        set(!c.first_with_variable);
        EXPECT_EQ(refusal(connection, second), messages::kAlreadyRunning) << c.name;
        first.reset();
        EXPECT_EQ(refusal(connection, second), "") << c.name << ": free again once the first ended";
    }
}

// Once the office is reached, its own identity (its profile) is locked as well: the spellings
// of its connections (its pipe, a socket it also listens on) differ, the office does not.
TEST(SingleRun, TheOfficesIdentityIsLockedWhateverTheConnection) {
    RuntimeDir dir;
    std::optional<SingleRun> pipe_run, socket_run, other_office, pipe_office, socket_office, again;
    ASSERT_EQ(refusal("pipe,name=tarnivex-one", pipe_run), "");
    ASSERT_EQ(refusal("socket,host=localhost,port=2099", socket_run), "") << "the spellings alone differ";
    pipe_office.emplace(SingleRun::of_office("file:///home/kim/.config/libreoffice/4/user"));
    try {
        socket_office.emplace(SingleRun::of_office("file:///home/kim/.config/libreoffice/4/user"));
        ADD_FAILURE() << "a second run on the same office was not refused";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), messages::kAlreadyRunning);
    }
    EXPECT_NO_THROW(other_office.emplace(SingleRun::of_office("file:///tmp/another-profile/user"))) << "another office";
    pipe_office.reset();
    EXPECT_NO_THROW(again.emplace(SingleRun::of_office("file:///home/kim/.config/libreoffice/4/user")))
        << "free again once the first ended";
}

// The reported attack: another local user (uid 65534 here) takes what it can of the lock of
// this user's office before this user's run starts. Needs root to become that user.
TEST(SingleRun, AnotherUserCannotTakeTheLockOfThisUsersRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a part of the test as another user (uid 65534)";
    RuntimeDir dir;
    const std::string connection = "socket,host=localhost,port=2913";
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
        // This user's folder, which its environment names, is closed to it: it is not among
        // its lock folders, and the lock of the same office it takes is its own.
        bool in_theirs = false;
        try {
            for (const std::string& folder : lock_folders()) in_theirs = in_theirs || folder == dir.path;
        } catch (const Error&) {
        }
        std::optional<SingleRun> held;
        const bool took_own = refusal(connection, held).empty();
        const char answer = in_theirs ? 'T' : took_own ? 'O' : 'N';
        (void)!::write(ready[1], &answer, 1);
        char wait_for;
        (void)!::read(done[0], &wait_for, 1);
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_NE(answer, 'T') << "the other user would take a lock in this user's folder";
    EXPECT_EQ(answer, 'O') << "the other user holds a lock of its own";
    std::optional<SingleRun> mine;
    EXPECT_EQ(refusal(connection, mine), "") << "this user's run is not refused";
    (void)!::write(done[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::filesystem::remove_all("/tmp/tarnivex-65534");
}
