// The kept files never go through a link planted in their place: a folder that is a link and a
// file that is one read as nothing and are never written through, and the temporary file is
// made new, never opened through a name already there. The links are planted by
// with_links.sh (TARNIVEX_TEST_LINKS), the hard link at the temporary file's name here.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/kept_file.hpp"
#include "common/windows/utf16.hpp"

namespace tarnivex {
namespace {

std::string links() {
    const char* base = std::getenv("TARNIVEX_TEST_LINKS");
    return base ? base : "";
}

std::string contents(const std::string& path) {
    std::ifstream in(std::filesystem::path(win::to_utf16(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* kTheirNote = "{\"version\":1,\"notes\":[{\"workbook\":\"C:\\\\Users\\\\x\\\\Velmora.xlsm\",\"calculation\":"
                         "\"automatic\",\"events\":true,\"put_back\":[\"calculation\",\"events\"],\"started\":1}]}";

TEST(KeptFileLinks, ALinkInTheFoldersOrAFilesPlaceIsNeitherReadNorWrittenThrough) {
    ASSERT_FALSE(links().empty()) << "run through with_links.sh";
    ASSERT_EQ(contents(links() + "\\elsewhere\\settings-note.json"), kTheirNote) << "the planted files are there";
    struct Case {
        const char* name;
        const char* folder;
    };
    const Case cases[] = {{"the folder a link", "\\linked-folder\\Tarnivex"}, {"each file a link", "\\linked-files\\Tarnivex"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = links() + c.folder;
        auto note = make_settings_note_file(folder);
        EXPECT_FALSE(note->read().has_value()) << "read through the link";
        note->replace("{\"version\":1,\"notes\":[]}");
        note->remove();
        auto kept = make_kept_file(folder);
        EXPECT_TRUE(kept->read() == Kept{});
        kept->replace(Kept{"https://example.test/getcrumb", {}, std::nullopt});
        EXPECT_EQ(contents(links() + "\\elsewhere\\settings-note.json"), kTheirNote) << "written or removed through the link";
        EXPECT_EQ(contents(links() + "\\elsewhere\\kept-answers.json"), "not to be read");
    }
}

// A name at the temporary file's place (a hard link to another file here: Wine makes those)
// is taken away, not written through: the file it shares its data with keeps its bytes.
TEST(KeptFileLinks, TheTemporaryFileIsMadeNewNotOpenedThroughANameAlreadyThere) {
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, base);
    const std::wstring root = std::wstring(base) + L"tarnivex-temp-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring folder = root + L"\\Tarnivex";
    CreateDirectoryW(root.c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring victim = root + L"\\victim.txt";
    std::ofstream(std::filesystem::path(victim), std::ios::binary) << "the user's own file";
    const std::wstring temporary =
        folder + L"\\" + win::to_utf16(kSettingsNoteFileName) + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    ASSERT_TRUE(CreateHardLinkW(temporary.c_str(), victim.c_str(), nullptr)) << GetLastError();
    auto note = make_settings_note_file(win::to_utf8(folder));
    const std::string text = "{\"version\":1,\"notes\":[]}";
    note->replace(text);
    EXPECT_EQ(contents(win::to_utf8(victim)), "the user's own file");
    EXPECT_EQ(note->read().value_or(""), text) << "the note written all the same";
    note->remove();
    EXPECT_FALSE(note->read().has_value());
    DeleteFileW(temporary.c_str());
    DeleteFileW(victim.c_str());
    RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW(root.c_str());
}

}  // namespace
}  // namespace tarnivex
