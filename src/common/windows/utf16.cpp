/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page calls, each in two passes: one
 * measures the output, one fills a buffer of exactly that size. The calls take int lengths, so
 * longer input raises ValueError. Empty input, or a measuring pass that reports no size, gives an
 * empty string.
 */
#include "common/windows/utf16.hpp"

#include <windows.h>

#include <climits>

#include "common/described.hpp"
#include "common/error.hpp"
#include "common/windows/messages.hpp"

namespace tarnivex::win {

std::wstring to_utf16(std::string_view utf8) {
    if (utf8.empty()) return {};
    if (utf8.size() > INT_MAX) throw ValueError(with_detail(messages::kTextTooLongForWindows, std::to_string(utf8.size()) + " bytes"));
    const int n = static_cast<int>(utf8.size());
    // Without MB_ERR_INVALID_CHARS, Windows replaces each invalid sequence with U+FFFD.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, nullptr, 0);
    // A size of zero means the call failed; the result is empty rather than an error.
    if (size <= 0) return {};
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), n, out.data(), size);
    return out;
}

std::string to_utf8(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    // The limit keeps the output size within int, since one UTF-16 unit becomes at most three
    // UTF-8 bytes.
    if (utf16.size() > INT_MAX / 4) throw ValueError(with_detail(messages::kTextTooLongForWindows, std::to_string(utf16.size()) + " UTF-16 units"));

    const int n = static_cast<int>(utf16.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), n, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    // The explicit length n means no terminator is written, so out holds only the text.
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), n, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace tarnivex::win
