/*
 * Implements the BSTR and apartment constructors declared in com.hpp, raising HostError when
 * either cannot be made, and turns Win32 and HRESULT codes into readable text. hresult_text builds
 * on system_message, whose UTF-16 text reaches UTF-8 through to_utf8.
 */
#include "common/windows/com.hpp"

#include <cstdio>

#include "common/described.hpp"
#include "common/error.hpp"
#include "common/windows/messages.hpp"
#include "common/windows/utf16.hpp"

namespace tarnivex::win {

// SysAllocStringLen copies exactly text.size() units, so embedded nulls survive.
Bstr::Bstr(const std::wstring& text) : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
    if (!b_) throw HostError(with_detail(messages::kOutOfMemory, "a BSTR"));
}

ComApartment::ComApartment() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE (COM already entered on this thread) is not FAILED and counts as success, so the
    // destructor's CoUninitialize still balances it.
    if (FAILED(hr)) throw HostError(with_detail(messages::kComUnavailable, "CoInitializeEx: " + hresult_text(hr)));

}

std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    // The system buffer is freed before trimming; its text usually ends in CR LF, which the loop
    // below strips.
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    return to_utf8(text);
}

std::string hresult_text(HRESULT hr) {
    char number[16];
    // "%08lX" gives eight uppercase hexadecimal digits of the bit pattern, so E_FAIL reads
    // "0x80004005".
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(hr));
    const std::string text = system_message(static_cast<DWORD>(hr));
    return text.empty() ? std::string(number) : text + " (" + number + ")";
}

}  // namespace tarnivex::win
