// The kept answers' file on Windows, under Wine: what is written reads back, a spoilt file or
// one whose place a folder took reads as nothing kept, and the run goes on either way.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "app/kept_file.hpp"
#include "common/windows/utf16.hpp"

namespace tarnivex {
namespace {

// A folder of the test's own below the system's temporary folder, removed at the end.
class TempFolder {
public:
    // Names the folder by process id and tick count so runs side by side each get their own;
    // GetTempPathW's result ends in a backslash, so the name is appended directly.
    TempFolder() {
        wchar_t base[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, base);
        path_ = win::to_utf8(base) + "tarnivex-kept-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount64());
        CreateDirectoryW(win::to_utf16(path_).c_str(), nullptr);
    }
    // Removes from the inside out, since RemoveDirectoryW takes only an empty folder; the kept
    // file's name is tried both as a file and as a folder because one case plants a folder there,
    // and whichever does not apply just fails.
    ~TempFolder() {
        const std::wstring folder = win::to_utf16(path_ + "\\Tarnivex");
        DeleteFileW((folder + L"\\kept-answers.json").c_str());
        RemoveDirectoryW((folder + L"\\kept-answers.json").c_str());
        RemoveDirectoryW(folder.c_str());
        RemoveDirectoryW(win::to_utf16(path_).c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

Kept sample() {
    Kept kept;
    kept.service = "https://query1.finance.yahoo.com/v1/test/getcrumb";
    kept.symbols["KO"] = KeptSymbol{"Consumer Defensive", "EQUITY", 1784077200};
    kept.symbols["VOO"] = KeptSymbol{std::nullopt, "ETF", 1784077200};
    kept.session = KeptSession{"Mozilla/5.0", {{"A3", "d=AQAB.x"}}, "aB3/x.Yz9", 1784077000};
    return kept;
}

TEST(KeptFileWindows, WhatIsWrittenReadsBackAndAFolderIsMadeForIt) {
    TempFolder temp;
    auto store = make_kept_file(temp.path() + "\\Tarnivex");
    // A folder never written to reads as the default Kept.
    EXPECT_TRUE(store->read() == Kept{}) << "nothing kept yet";
    store->replace(sample());
    EXPECT_TRUE(store->read() == sample());
    Kept other = sample();
    other.symbols.erase("KO");
    // With KO erased the read equals other, so the file holds the new value whole and nothing of
    // the old one is merged in.
    store->replace(other);
    EXPECT_TRUE(store->read() == other) << "replaced whole";
    // No temporary file is left beside it.
    WIN32_FIND_DATAW found{};
    // Directories, '.' and '..' among them, are skipped, so a count of one means only the kept
    // file remains.
    const HANDLE search = FindFirstFileW(win::to_utf16(temp.path() + "\\Tarnivex\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int files = 0;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++files;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    EXPECT_EQ(files, 1);
}

TEST(KeptFileWindows, ASpoiltOrUnwritableFileReadsAsNothingKept) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: a folder in the file's place
    } const cases[] = {{"empty", ""}, {"corrupt", "{\"format\": \"tarnivex kept"}, {"not a store", "[1, 2]"}, {"a folder", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::string folder = temp.path() + "\\Tarnivex";
        CreateDirectoryW(win::to_utf16(folder).c_str(), nullptr);
        const std::wstring file = win::to_utf16(folder + "\\" + kKeptFileName);
        if (c.text) {
            // Writes the text with no newline; the empty case leaves a zero-byte file.
            std::ofstream(std::filesystem::path(file)) << c.text;
        } else {
            CreateDirectoryW(file.c_str(), nullptr);
        }
        auto store = make_kept_file(folder);
        EXPECT_TRUE(store->read() == Kept{});
        store->replace(sample());  // never raises
        // A folder in the file's place cannot be replaced, so that case still reads as nothing;
        // every case that wrote text reads back the sample.
        EXPECT_TRUE(store->read() == (c.text ? sample() : Kept{})) << "rewritten where it can be";
    }
}

TEST(KeptFileWindows, TheFolderIsTheUsersLocalApplicationData) {
    const std::optional<std::string> folder = kept_folder();
    ASSERT_TRUE(folder);
    // The last nine characters are the backslash and the name.
    EXPECT_EQ(folder->substr(folder->size() - 9), "\\Tarnivex");
    wchar_t local[MAX_PATH + 1] = {};
    // Zero means the variable is unset, which would leave nothing to compare against.
    ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
    EXPECT_EQ(*folder, win::to_utf8(local) + "\\Tarnivex");
}

}  // namespace
}  // namespace tarnivex
