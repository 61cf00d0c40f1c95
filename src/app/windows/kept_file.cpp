// The kept answers' file on Windows: %LOCALAPPDATA%\Tarnivex\kept-answers.json. The user's
// local application data lies in their profile, which its ACL closes to other users; the
// folder and file inherit that. Written to a temporary file and moved over the old one.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

#include "app/kept_file.hpp"
#include "common/windows/utf16.hpp"

namespace tarnivex {

namespace {

// The file is small (a few hundred symbols); anything far larger is not ours.
constexpr DWORD kMaxFileBytes = DWORD{4} << 20;

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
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

class KeptFile : public KeptAnswers {
public:
    explicit KeptFile(const std::string& folder)
        : folder_(win::to_utf16(folder)), path_(folder_ + L"\\" + win::to_utf16(kKeptFileName)) {}

    Kept read() override {
        // A link or junction in the file's place is not followed into.
        Handle file(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.valid()) return {};
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(file.get(), &info) || info.nFileSizeHigh != 0 || info.nFileSizeLow > kMaxFileBytes ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
            return {};
        }
        std::string text(info.nFileSizeLow, '\0');
        DWORD got = 0;
        if (!ReadFile(file.get(), text.data(), info.nFileSizeLow, &got, nullptr)) return {};
        text.resize(got);
        return kept_from_text(text);
    }

    void replace(const Kept& kept) override {
        if (!CreateDirectoryW(folder_.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return;
        const DWORD attributes = GetFileAttributesW(folder_.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return;
        }
        const std::wstring temporary = path_ + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
        const std::string text = kept_to_text(kept);
        bool written = false;
        {
            Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file.valid()) return;
            DWORD put = 0;
            written = WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
                      put == text.size() && FlushFileBuffers(file.get());
            written = file.close() && written;
        }
        if (!written || !MoveFileExW(temporary.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DeleteFileW(temporary.c_str());
        }
    }

private:
    std::wstring folder_;
    std::wstring path_;
};

}  // namespace

std::unique_ptr<KeptAnswers> make_kept_file(const std::string& folder) { return std::make_unique<KeptFile>(folder); }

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
