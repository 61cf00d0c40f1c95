#pragma once
// One run at a time against one office: a second tarnivex started while one refreshes the
// workbook of the same office (a second click on the menu) would write the same rows at the
// same time, so it is refused before it touches anything.
#include <string>
#include <vector>

namespace tarnivex {

class SingleRun {
public:
    // Throws AlreadyRunning while another run of this user holds the lock
    // of the office `connection` reaches; Error(kRunLockFailed) when the lock cannot be made.
    explicit SingleRun(const std::string& connection);
    // The same for the office itself, once it is reached: `identity` is what the office says
    // it is (its profile), the same whichever connection reached it, so a run over the pipe
    // and one over a socket of the same office exclude each other.
    static SingleRun of_office(const std::string& identity);
    ~SingleRun();
    SingleRun(SingleRun&& other) noexcept;
    SingleRun(const SingleRun&) = delete;
    SingleRun& operator=(const SingleRun&) = delete;
    SingleRun& operator=(SingleRun&&) = delete;

private:
    SingleRun() = default;
    void take(const std::string& key);
    void release();
    std::vector<int> files_;
};

// The office a connection reaches, whatever the spelling: "socket,host=localhost,port=2002"
// and "socket,host=127.0.0.1,port=2002" are "socket:loopback:2002"; "pipe,name=tarnivex" is
// "pipe:tarnivex". Parameters that do not choose the office (tcpNoDelay) are left out.
std::string office_key(const std::string& connection);

// The user's private folder: $XDG_RUNTIME_DIR when it is the user's own and closed to
// others, else /tmp/tarnivex-UID made for it (also when the variable names a folder open to
// others, as on WSL). Throws Error(kRunLockFailed) when neither is the user's alone.
std::string lock_folder();

// Whether `path` is a folder of this user's alone (theirs, closed to every other user); `why`
// says what is wrong when not. The run's lock folder and the kept answers' folder are checked so.
bool own_and_closed(const std::string& path, std::string& why);

// Where a run's lock is taken: /tmp/tarnivex-UID, which every start of this user finds, and
// besides it $XDG_RUNTIME_DIR when that is the user's alone; one of them when the other
// cannot be used. Throws Error(kRunLockFailed) when neither can.
std::vector<std::string> lock_folders();

}  // namespace tarnivex
