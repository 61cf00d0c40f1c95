/*
 * Turns a WinHTTP error code into the transport's failure kind and into a detail line of the form
 * "host: step failed: prefix WinHTTP error N: text". The timeout and certificate codes get a
 * "timed out; " or "TLS refused; " prefix. The certificate-date code is certificate_date for
 * failure_kind but carries the TLS prefix in the text.
 */
#include <cstdio>

#include "common/windows/utf16.hpp"
#include "market/winhttp/winhttp_handle.hpp"

namespace tarnivex::winhttp {

namespace {

// WinHTTP's own text for its error numbers (12002 and up) lives in winhttp.dll.
std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    // The message table of winhttp.dll is searched as well as the system's. FormatMessageW
    // allocates the buffer, which must then be freed with LocalFree.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    char number[32];
    std::snprintf(number, sizeof number, "WinHTTP error %lu", static_cast<unsigned long>(code));
    // Without a system text the detail is just the number, so it is never empty.
    return text.empty() ? std::string(number) : std::string(number) + ": " + win::to_utf8(text);
}

}  // namespace

NetworkFailure failure_kind(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return NetworkFailure::name_not_resolved;
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_CONNECTION_ERROR: return NetworkFailure::connection;
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID: return NetworkFailure::certificate_date;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_SECURE_INVALID_CERT: return NetworkFailure::tls;
        case ERROR_WINHTTP_TIMEOUT:
        case WSAETIMEDOUT: return NetworkFailure::timed_out;
        // Every code not listed here, including other TLS-related ones, reaches the client as
        // other.
        default: return NetworkFailure::other;
    }
}

std::string failure(const std::wstring& host, const char* step, DWORD code) {
    const char* kind = "";
    // The two prefix checks test disjoint codes, so at most one of them applies.
    if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT) kind = "timed out; ";
    // Windows says 12175 for an untrusted certificate, Wine 12157.
    if (code == ERROR_WINHTTP_SECURE_FAILURE || code == ERROR_WINHTTP_SECURE_INVALID_CA ||
        code == ERROR_WINHTTP_SECURE_CERT_CN_INVALID || code == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID ||
        code == ERROR_WINHTTP_SECURE_CHANNEL_ERROR || code == ERROR_WINHTTP_SECURE_INVALID_CERT)
        kind = "TLS refused; ";
    return win::to_utf8(host) + ": " + step + " failed: " + kind + error_text(code);
}

}  // namespace tarnivex::winhttp
