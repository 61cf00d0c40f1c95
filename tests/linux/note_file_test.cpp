// The note of the settings a run switched off, as Linux keeps it beside the kept answers: read
// back as written, removed, never read or written through a link in its place, and changed by
// one process at a time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/kept_file.hpp"

namespace tarnivex {
namespace {

std::string temp_folder() {
    char name[] = "/tmp/tarnivex-note-XXXXXX";
    const char* made = ::mkdtemp(name);
    return made ? std::string(made) : std::string();
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(NoteFileLinux, WrittenReadBackRemovedAndNeverThroughALink) {
    const std::string base = temp_folder();
    ASSERT_FALSE(base.empty());
    const std::string folder = base + "/tarnivex";
    auto note = make_settings_note_file(folder);
    EXPECT_FALSE(note->read().has_value());
    note->replace("{\"version\":1,\"notes\":[]}\n");
    EXPECT_EQ(note->read().value_or(""), "{\"version\":1,\"notes\":[]}\n");
    struct stat st{};
    ASSERT_EQ(::stat((folder + "/" + kSettingsNoteFileName).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    note->remove();
    EXPECT_FALSE(note->read().has_value());

    // A link planted in the note's place leads to a file of someone's: not read, not removed.
    const std::string other = base + "/other.json";
    std::ofstream(other) << "someone's";
    ::chmod(other.c_str(), 0600);
    ASSERT_EQ(::symlink(other.c_str(), (folder + "/" + kSettingsNoteFileName).c_str()), 0);
    EXPECT_FALSE(note->read().has_value());
    note->replace("new");
    EXPECT_EQ(contents(other), "someone's");
    ::unlink((folder + "/" + kSettingsNoteFileName).c_str());
    ::unlink(other.c_str());
    ::unlink((folder + "/settings-note.lock").c_str());
    ::rmdir(folder.c_str());
    ::rmdir(base.c_str());
}

// While one process holds the note, another cannot take it (a refresh in a second office).
TEST(NoteFileLinux, OneProcessAtATimeChangesTheNote) {
    const std::string base = temp_folder();
    ASSERT_FALSE(base.empty());
    const std::string folder = base + "/tarnivex";
    auto note = make_settings_note_file(folder);
    note->lock();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open((folder + "/settings-note.lock").c_str(), O_RDWR);
        const bool taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        std::_Exit(taken ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "taken while held";
    note->unlock();
    const pid_t second = ::fork();
    if (second == 0) {
        const int fd = ::open((folder + "/settings-note.lock").c_str(), O_RDWR);
        std::_Exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "still held after unlock";
    ::unlink((folder + "/settings-note.lock").c_str());
    ::rmdir(folder.c_str());
    ::rmdir(base.c_str());
}

}  // namespace
}  // namespace tarnivex
