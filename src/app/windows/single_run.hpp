#pragma once
// One run at a time in the user's session: a second Tarnivex.exe started while one refreshes
// the workbook (a second click on the button while the first shows nothing yet) would write
// the same rows at the same time, so it is refused before it touches Excel.
#include <windows.h>

namespace tarnivex::win {

class SingleRun {
public:
    // Throws Error(messages::kAlreadyRunning) while another Tarnivex.exe of the session runs.
    SingleRun();
    ~SingleRun();
    SingleRun(const SingleRun&) = delete;
    SingleRun& operator=(const SingleRun&) = delete;

private:
    HANDLE mutex_ = nullptr;
};

}  // namespace tarnivex::win
