#include "app/windows/single_run.hpp"

#include <string>

#include "app/already_running.hpp"
#include "app/messages.hpp"
#include "common/described.hpp"
#include "common/error.hpp"

namespace tarnivex::win {

// A named mutex of the session that nobody owns: it exists while a Tarnivex.exe holds a
// handle to it, and Windows closes that handle however the process ends.
SingleRun::SingleRun() {
    mutex_ = CreateMutexW(nullptr, FALSE, L"Local\\Tarnivex-run");
    if (mutex_ == nullptr)
        throw Error(with_detail(messages::kRunLockFailed, "CreateMutexW: error " + std::to_string(GetLastError())));
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex_);
        mutex_ = nullptr;
        throw AlreadyRunning();

    }
}

SingleRun::~SingleRun() {
    if (mutex_ != nullptr) CloseHandle(mutex_);
}

}  // namespace tarnivex::win
