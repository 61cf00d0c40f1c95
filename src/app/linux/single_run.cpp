#include "app/linux/single_run.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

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

std::string trimmed_lower(std::string text, bool lower) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (lower) {
        for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return text;
}

// Every address of the loopback is one office; another host by its first address.
std::string host_key(const std::string& host) {
    if (host.empty() || host == "localhost") return "loopback";
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return host;
    std::string key = host;
    char text[INET6_ADDRSTRLEN] = {};
    if (found->ai_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) {
            key = "loopback";
        } else if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            key = text;
        }
    } else if (found->ai_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(found->ai_addr);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) {
            key = "loopback";
        } else if (inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) {
            key = text;
        }
    }
    freeaddrinfo(found);
    return key;
}

}  // namespace

// The user's own folder, closed to every other user.
bool own_and_closed(const std::string& path, std::string& why) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        why = path + " is not a folder of this user's alone";
        return false;
    }
    return true;
}

std::string office_key(const std::string& connection) {
    std::map<std::string, std::string> parameters;
    std::string kind;
    std::size_t at = 0;
    for (bool first = true; at <= connection.size(); first = false) {
        const std::size_t comma = connection.find(',', at);
        const std::string part = connection.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (first) {
            kind = trimmed_lower(part, true);
        } else if (const std::size_t eq = part.find('='); eq != std::string::npos) {
            parameters[trimmed_lower(part.substr(0, eq), true)] = trimmed_lower(part.substr(eq + 1), false);
        }
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (kind == "socket") {
        const std::string port = parameters["port"];
        char* end = nullptr;
        const long number = std::strtol(port.c_str(), &end, 10);
        return "socket:" + host_key(trimmed_lower(parameters["host"], true)) + ":" +
               (end && *end == '\0' && !port.empty() ? std::to_string(number) : port);
    }
    if (kind == "pipe") return "pipe:" + parameters["name"];
    return kind + ":" + connection;
}

std::string lock_folder() {
    std::string why;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        if (own_and_closed(runtime, why)) return runtime;
        throw Error(with_detail(messages::kRunLockFailed, why));
    }
    const std::string fallback = "/tmp/tarnivex-" + std::to_string(::geteuid());
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
        throw Error(with_detail(messages::kRunLockFailed, fallback + ": " + std::strerror(errno)));
    }
    if (!own_and_closed(fallback, why)) throw Error(with_detail(messages::kRunLockFailed, why));
    return fallback;
}

// A file in the user's own folder, locked with flock: no other user can reach it, and the
// kernel lets the lock go the moment the process ends, however it ends.
SingleRun::SingleRun(const std::string& connection) {
    char name[64];
    std::snprintf(name, sizeof name, "/tarnivex-run-%016llx.lock",
                  static_cast<unsigned long long>(stable_hash(office_key(connection))));
    const std::string path = lock_folder() + name;
    file_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file_ < 0) throw Error(with_detail(messages::kRunLockFailed, path + ": " + std::strerror(errno)));
    if (::flock(file_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(file_);
        file_ = -1;
        if (error == EWOULDBLOCK) throw AlreadyRunning();
        throw Error(with_detail(messages::kRunLockFailed, path + ": " + std::strerror(error)));
    }
}

SingleRun::~SingleRun() {
    if (file_ >= 0) ::close(file_);
}

}  // namespace tarnivex
