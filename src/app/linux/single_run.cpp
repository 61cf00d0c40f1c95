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
#include <vector>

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

// The user's own folder, closed to every other user (and to the user's group).
bool own_and_closed(const std::string& path, std::string& why) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why = path + " (mode " + mode + ", uid " + std::to_string(st.st_uid) + ") is not a folder of this user's alone";
        return false;
    }
    return true;
}

namespace {

// /tmp/tarnivex-UID, made for the user when it is not there yet; "" with `why` when it is
// not the user's alone (another user made it first).
std::string private_tmp_folder(std::string& why) {
    const std::string folder = "/tmp/tarnivex-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        why = folder + ": " + std::strerror(errno);
        return "";
    }
    return own_and_closed(folder, why) ? folder : "";
}

// The runtime folder the session names, when it is the user's alone; "" otherwise. WSL2
// sets it to a folder open to everyone (0755, WSLg 0777): a lock there could be taken by
// anyone, so such a folder is not used at all.
std::string private_runtime_folder(std::string& why) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return "";
    return own_and_closed(runtime, why) ? runtime : "";
}

}  // namespace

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
    std::string why_runtime, why_tmp;
    if (std::string runtime = private_runtime_folder(why_runtime); !runtime.empty()) return runtime;
    if (std::string tmp = private_tmp_folder(why_tmp); !tmp.empty()) return tmp;
    throw Error(with_detail(messages::kRunLockFailed, why_runtime.empty() ? why_tmp : why_runtime + "; " + why_tmp));
}

std::vector<std::string> lock_folders() {
    std::string why_runtime, why_tmp;
    std::vector<std::string> folders;
    // /tmp first: every start finds it, whether its environment names a runtime folder or not.
    if (std::string tmp = private_tmp_folder(why_tmp); !tmp.empty()) folders.push_back(tmp);
    if (std::string runtime = private_runtime_folder(why_runtime); !runtime.empty() &&
        (folders.empty() || runtime != folders.front())) {
        folders.push_back(runtime);
    }
    if (folders.empty()) {
        throw Error(with_detail(messages::kRunLockFailed, why_runtime.empty() ? why_tmp : why_runtime + "; " + why_tmp));
    }
    return folders;
}

SingleRun::SingleRun(const std::string& connection) { take(office_key(connection)); }

SingleRun SingleRun::of_office(const std::string& identity) {
    SingleRun run;
    run.take("profile " + identity);
    return run;
}

SingleRun::SingleRun(SingleRun&& other) noexcept : files_(std::move(other.files_)) { other.files_.clear(); }

// A file in each of the user's own folders, locked with flock: no other user can reach it,
// and the kernel lets the lock go the moment the process ends, however it ends.
void SingleRun::take(const std::string& key) {
    char name[64];
    std::snprintf(name, sizeof name, "/tarnivex-run-%016llx.lock",
                  static_cast<unsigned long long>(stable_hash(key)));
    for (const std::string& folder : lock_folders()) {
        const std::string path = folder + name;
        const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0) throw Error(with_detail(messages::kRunLockFailed, path + ": " + std::strerror(errno)));
        if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(file);
            release();
            if (error == EWOULDBLOCK) throw AlreadyRunning();
            throw Error(with_detail(messages::kRunLockFailed, path + ": " + std::strerror(error)));
        }
        files_.push_back(file);
    }
}

void SingleRun::release() {
    for (const int file : files_) ::close(file);
    files_.clear();
}

SingleRun::~SingleRun() { release(); }

}  // namespace tarnivex
