// The kept answers' file on Windows, %LOCALAPPDATA%\Tarnivex\kept-answers.json, and the note of
// the settings a run switched off beside it. The user's local application data lies in their
// profile, which its ACL closes to other users; the folder and files inherit that. Written
// to a temporary file made new and moved over the old one. A link (a symbolic link, a
// junction, any reparse point) in the folder's place or a file's is never followed: another
// program of the user's could plant one to have the program read or write elsewhere.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "app/kept_file.hpp"
#include "common/windows/utf16.hpp"

namespace tarnivex {

namespace {

// The files are small (a few hundred symbols); anything far larger is not ours.
constexpr DWORD kMaxFileBytes = DWORD{4} << 20;

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    // Closes now; false when closing failed (the last of the data not written).
    bool close() {
        const bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

// What the handle is: its attributes, or INVALID_FILE_ATTRIBUTES when it cannot be told.
DWORD attributes_of(HANDLE h, DWORD* size = nullptr, DWORD* size_high = nullptr) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return INVALID_FILE_ATTRIBUTES;
    if (size) *size = info.nFileSizeLow;
    if (size_high) *size_high = info.nFileSizeHigh;
    return info.dwFileAttributes;
}

// The handle's path with every link resolved, as Windows names it; empty when it cannot tell.
std::wstring final_path(HANDLE h) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n + 1);
    }
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    return !a.empty() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                              TRUE) == CSTR_EQUAL;
}

// The folder itself, opened without following a link in its place and held open (it cannot
// be renamed or removed meanwhile) while its files are read or written; invalid when it is
// missing or is not a plain folder. Its name is asked too: Wine opens through a link even
// when asked not to, but names one.
Handle open_plain_folder(const std::wstring& folder) {
    const DWORD named = GetFileAttributesW(folder.c_str());
    if (named == INVALID_FILE_ATTRIBUTES || (named & FILE_ATTRIBUTE_DIRECTORY) == 0 || (named & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return Handle(INVALID_HANDLE_VALUE);
    Handle h(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) return h;
    const DWORD attributes = attributes_of(h.get());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Handle(INVALID_HANDLE_VALUE);
    }
    return h;
}

// One small file of the folder, read whole and replaced whole.
class KeptText {
public:
    KeptText(const std::string& folder, const char* name)
        : folder_(win::to_utf16(folder)), name_(win::to_utf16(name)), path_(folder_ + L"\\" + name_) {}

    std::optional<std::string> read() const {
        const Handle folder = open_plain_folder(folder_);
        if (!folder.valid()) return std::nullopt;
        Handle file(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid()) return std::nullopt;
        // The file opened is the one in this folder, not one a link leads to (what Wine
        // follows unasked shows in its final name).
        if (!same_path(final_path(file.get()), final_path(folder.get()) + L"\\" + name_)) return std::nullopt;
        DWORD size = 0, size_high = 0;
        const DWORD attributes = attributes_of(file.get(), &size, &size_high);
        if (attributes == INVALID_FILE_ATTRIBUTES || size_high != 0 || size > kMaxFileBytes ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            return std::nullopt;
        }
        std::string text(size, '\0');
        DWORD got = 0;
        if (!ReadFile(file.get(), text.data(), size, &got, nullptr)) return std::nullopt;
        text.resize(got);
        return text;
    }

    void replace(const std::string& text) const {
        if (!CreateDirectoryW(folder_.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return;
        const Handle folder = open_plain_folder(folder_);
        if (!folder.valid()) return;
        const std::wstring temporary = path_ + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
        // A name left by an earlier process of the same id (or planted) is taken away first;
        // removing a link removes the link, never what it points to. The file is then made
        // new: CREATE_NEW fails on any name there, a link included, and never opens through one.
        DeleteFileW(temporary.c_str());
        bool written = false;
        {
            Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (!file.valid()) return;
            DWORD put = 0;
            written = WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
                      put == text.size() && FlushFileBuffers(file.get());
            written = file.close() && written;
        }
        // Moving over the name replaces whatever is there, a link itself, not its target.
        if (!written || !MoveFileExW(temporary.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DeleteFileW(temporary.c_str());
        }
    }

    void remove() const {
        const Handle folder = open_plain_folder(folder_);
        if (folder.valid()) DeleteFileW(path_.c_str());
    }

private:
    std::wstring folder_;
    std::wstring name_;
    std::wstring path_;
};

class KeptFile : public KeptAnswers {
public:
    explicit KeptFile(const std::string& folder) : file_(folder, kKeptFileName) {}
    Kept read() override {
        const std::optional<std::string> text = file_.read();
        return text ? kept_from_text(*text) : Kept{};
    }
    void replace(const Kept& kept) override { file_.replace(kept_to_text(kept)); }

private:
    KeptText file_;
};

class NoteFile : public SettingsNoteStore {
public:
    explicit NoteFile(const std::string& folder) : file_(folder, kSettingsNoteFileName) {}
    std::optional<std::string> read() override { return file_.read(); }
    void replace(const std::string& text) override { file_.replace(text); }
    void remove() override { file_.remove(); }

private:
    KeptText file_;
};

}  // namespace

std::unique_ptr<KeptAnswers> make_kept_file(const std::string& folder) { return std::make_unique<KeptFile>(folder); }

std::unique_ptr<SettingsNoteStore> make_settings_note_file(const std::string& folder) {
    return std::make_unique<NoteFile>(folder);
}

std::optional<std::string> kept_folder() {
    PWSTR local = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local)) || local == nullptr) {
        if (local) CoTaskMemFree(local);
        return std::nullopt;
    }
    const std::string folder = win::to_utf8(local) + "\\Tarnivex";
    CoTaskMemFree(local);
    return folder;
}

}  // namespace tarnivex
