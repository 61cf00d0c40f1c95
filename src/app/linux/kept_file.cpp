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
#include <functional>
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

// A folder of the user's own that is open to others (a 0755 made by hand or by another program)
// is made private before it is checked: the store works again, and nothing is read from it that
// another user could have put there (only the owner may write in a 0755 folder). One that is not
// the user's, or not a folder, is left as it is, and refused by the check.
void make_private(const std::string& folder) {
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return;
    if ((st.st_mode & 077) != 0) ::chmod(folder.c_str(), st.st_mode & 0700);
}

// An exclusive lock on the folder's lock file while it lives: two runs writing at once take
// turns, each laying its answers over the other's.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        const std::string path = folder + "/" + kKeptFileName + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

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
        make_private(folder_);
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
        make_private(folder_);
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

    const std::string& folder() const { return folder_; }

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

    void update(const std::function<Kept(Kept)>& change) override {
        make_folders(file_.folder());
        make_private(file_.folder());
        std::string why;
        if (!own_and_closed(file_.folder(), why)) return;
        const FolderLock lock(file_.folder());
        if (!lock.held()) return;  // no turn to be had: this run's answers are given up, not forced
        replace(change(read()));
    }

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
