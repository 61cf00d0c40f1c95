/*
 * Reads the major versions of the installed Edge and Chrome from the registry. For each browser it
 * tries the update service's "pv" value in the machine's 32-bit and 64-bit views, then the user's
 * hive, then the browser's own "version" beacon. It takes the first value that major_of_version
 * can read. installed_browsers lists Edge before Chrome and leaves out either whose version is
 * found nowhere.
 */
#include "market/winhttp/edge_version.hpp"

#include <windows.h>

#include <string>

#include "common/windows/utf16.hpp"
#include "market/browser_identity.hpp"

namespace tarnivex::winhttp {

namespace {

// Edge's stable channel as EdgeUpdate registers it, and Chrome's as GoogleUpdate does.
constexpr const wchar_t* kEdgeClient = L"{56EB18F8-B008-4CBD-B6D2-8C97FE7E9062}";
constexpr const wchar_t* kChromeClient = L"{8A69D345-D564-463c-AFF1-A69D9E530F96}";

// Reads a REG_SZ into a zeroed 64-character buffer, offering one character less so the text stays
// terminated. A missing key, a missing value, another type or a longer value makes the call fail,
// and the place is skipped.
std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key, const wchar_t* value, DWORD view) {
    wchar_t buffer[64] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ | view, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

// One place to look: the hive, the subkey, the value's name and the view flag (0 for the user's
// hive).
struct Place {
    HKEY root;
    std::wstring key;
    const wchar_t* value;
    DWORD view;
};

// The update service's registration in both registry views of the machine, then the user's,
// then the browser's own beacon.
std::optional<int> first_major(const std::wstring& update, const wchar_t* beacon) {
    const Place places[] = {
        {HKEY_LOCAL_MACHINE, update, L"pv", RRF_SUBKEY_WOW6432KEY},
        {HKEY_LOCAL_MACHINE, update, L"pv", RRF_SUBKEY_WOW6464KEY},
        {HKEY_CURRENT_USER, update, L"pv", 0},
        {HKEY_CURRENT_USER, beacon, L"version", 0},
    };
    for (const Place& place : places) {
        if (auto text = registry_text(place.root, place.key, place.value, place.view)) {
            // A value that is present but unreadable as a version does not end the search; the
            // next place is tried.
            if (auto major = major_of_version(win::to_utf8(*text))) return major;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> installed_edge_major() {
    return first_major(std::wstring(L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\") + kEdgeClient,
                       L"Software\\Microsoft\\Edge\\BLBeacon");
}

std::optional<int> installed_chrome_major() {
    return first_major(std::wstring(L"SOFTWARE\\Google\\Update\\Clients\\") + kChromeClient,
                       L"Software\\Google\\Chrome\\BLBeacon");
}

std::vector<InstalledBrowser> installed_browsers() {
    std::vector<InstalledBrowser> browsers;
    if (auto edge = installed_edge_major()) browsers.push_back({BrowserKind::windows_edge, *edge});
    if (auto chrome = installed_chrome_major()) browsers.push_back({BrowserKind::windows_chrome, *chrome});
    return browsers;
}

}  // namespace tarnivex::winhttp
