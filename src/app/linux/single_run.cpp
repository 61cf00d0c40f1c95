#include "app/linux/single_run.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdio>

#include "app/already_running.hpp"
#include "app/messages.hpp"
#include "common/described.hpp"
#include "common/error.hpp"

namespace tarnivex {

namespace {

// FNV-1a: the same name from every build of the program, so an installed tarnivex and one
// built from source exclude each other too.
std::uint64_t stable_hash(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace

// An abstract socket: no file is left behind, and the kernel lets the name go the moment
// the process ends, however it ends.
SingleRun::SingleRun(const std::string& connection) {
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) throw Error(with_detail(messages::kRunLockFailed, std::string("socket: ") + std::strerror(errno)));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    char name[sizeof address.sun_path - 1];
    const int length = std::snprintf(name, sizeof name, "tarnivex-run-%u-%016llx", static_cast<unsigned>(::getuid()),
                                     static_cast<unsigned long long>(stable_hash(connection)));
    std::memcpy(address.sun_path + 1, name, static_cast<std::size_t>(length));
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<std::size_t>(length));
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        const int error = errno;
        ::close(socket_);
        socket_ = -1;
        if (error == EADDRINUSE) throw AlreadyRunning();
        throw Error(with_detail(messages::kRunLockFailed, std::string("bind: ") + std::strerror(error)));

    }
}

SingleRun::~SingleRun() {
    if (socket_ >= 0) ::close(socket_);
}

}  // namespace tarnivex
