// The kept answers' file on Linux: $XDG_CACHE_HOME/tarnivex/kept-answers.json, 0600 in a 0700
// folder of the user's alone (the check of the run's lock folder). It holds a session cookie
// of the service, so nobody else may read it, and nobody else may have written it. The note
// of the settings a run switched off lies beside it, kept the same way.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/kept_file.hpp"
#include "app/linux/single_run.hpp"

namespace tarnivex {

namespace {

// The file is small (a few hundred symbols); anything far larger is not ours.
constexpr off_t kMaxFileBytes = off_t{4} << 20;

// The folder and any missing parent, each made 0700 as a cache folder should be.
void make_folders(const std::string& folder) {
    for (std::size_t at = folder.find('/', 1); ; at = folder.find('/', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!part.empty()) ::mkdir(part.c_str(), 0700);
        if (at == std::string::npos) break;
    }
}

bool write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One small file of the folder, read whole and replaced whole.
class KeptText {
public:
    KeptText(std::string folder, const char* name) : folder_(std::move(folder)), path_(folder_ + "/" + name) {}

    std::optional<std::string> read() const {
        std::string why;
        if (!own_and_closed(folder_, why)) return std::nullopt;
        // No link followed, no pipe waited on: only a regular file of this user's alone.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return std::nullopt;
        std::optional<std::string> text;
        struct stat st{};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
            st.st_size <= kMaxFileBytes) {
            text.emplace();
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0 || text->size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kMaxFileBytes)) break;
                text->append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::close(fd);
        return text;
    }

    void replace(const std::string& text) const {
        make_folders(folder_);
        std::string why;
        if (!own_and_closed(folder_, why)) return;
        const std::string temporary = path_ + "." + std::to_string(::getpid()) + ".tmp";
        ::unlink(temporary.c_str());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return;
        const bool written = ::fchmod(fd, 0600) == 0 && write_all(fd, text) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        if (!written || !closed || ::rename(temporary.c_str(), path_.c_str()) != 0) ::unlink(temporary.c_str());
    }

    void remove() const {
        std::string why;
        if (own_and_closed(folder_, why)) ::unlink(path_.c_str());
    }

private:
    std::string folder_;
    std::string path_;
};

class KeptFile : public KeptAnswers {
public:
    explicit KeptFile(std::string folder) : file_(std::move(folder), kKeptFileName) {}
    Kept read() override {
        const std::optional<std::string> text = file_.read();
        return kept_from_text(text.value_or(std::string()));
    }
    void replace(const Kept& kept) override { file_.replace(kept_to_text(kept)); }

private:
    KeptText file_;
};

// Two offices may each run a refresh at once (the run's lock is per office): each change of
// the note is made under flock on settings-note.lock beside it, which the system lets go of
// however the process ends.
class NoteFile : public SettingsNoteStore {
public:
    explicit NoteFile(std::string folder)
        : folder_(folder), file_(std::move(folder), kSettingsNoteFileName) {}
    ~NoteFile() override { unlock(); }
    std::optional<std::string> read() override { return file_.read(); }
    void replace(const std::string& text) override { file_.replace(text); }
    void remove() override { file_.remove(); }
    void lock() override {
        if (lock_fd_ >= 0) return;
        make_folders(folder_);
        std::string why;
        if (!own_and_closed(folder_, why)) return;
        const std::string path = folder_ + "/settings-note.lock";
        lock_fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock_fd_ < 0) return;
        while (::flock(lock_fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    void unlock() override {
        if (lock_fd_ < 0) return;
        ::flock(lock_fd_, LOCK_UN);
        ::close(lock_fd_);
        lock_fd_ = -1;
    }

private:
    std::string folder_;
    KeptText file_;
    int lock_fd_ = -1;
};

}  // namespace

std::unique_ptr<KeptAnswers> make_kept_file(const std::string& folder) { return std::make_unique<KeptFile>(folder); }

std::unique_ptr<SettingsNoteStore> make_settings_note_file(const std::string& folder) {
    return std::make_unique<NoteFile>(folder);
}

std::optional<std::string> kept_folder() {
    // XDG: a relative $XDG_CACHE_HOME is invalid and ignored.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') return std::string(cache) + "/tarnivex";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::nullopt;
    return std::string(home) + "/.cache/tarnivex";
}

}  // namespace tarnivex
