#pragma once
// One run at a time against one office: a second tarnivex started while one refreshes the
// workbook of the same office (a second click on the menu) would write the same rows at the
// same time, so it is refused before it touches anything.
#include <string>

namespace tarnivex {

class SingleRun {
public:
    // Throws AlreadyRunning while another run of this user holds the lock
    // of the office `connection` reaches; Error(kRunLockFailed) when the lock cannot be made.
    explicit SingleRun(const std::string& connection);
    ~SingleRun();
    SingleRun(const SingleRun&) = delete;
    SingleRun& operator=(const SingleRun&) = delete;

private:
    int file_ = -1;
};

// The office a connection reaches, whatever the spelling: "socket,host=localhost,port=2002"
// and "socket,host=127.0.0.1,port=2002" are "socket:loopback:2002"; "pipe,name=tarnivex" is
// "pipe:tarnivex". Parameters that do not choose the office (tcpNoDelay) are left out.
std::string office_key(const std::string& connection);

// The folder of the user's locks: $XDG_RUNTIME_DIR, else /tmp/tarnivex-UID made for it;
// either must be the user's own and closed to others. Throws Error(kRunLockFailed) otherwise.
std::string lock_folder();

// Whether `path` is a folder of this user's alone (theirs, closed to every other user); `why`
// says what is wrong when not. The run's lock folder and the kept answers' folder are checked so.
bool own_and_closed(const std::string& path, std::string& why);

}  // namespace tarnivex
