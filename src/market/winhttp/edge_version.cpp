#include "market/winhttp/edge_version.hpp"

#include <windows.h>

#include <string>

#include "common/windows/utf16.hpp"
#include "market/browser_identity.hpp"

namespace tarnivex::winhttp {

namespace {

// Edge's stable channel as EdgeUpdate registers it.
constexpr const wchar_t* kEdgeClient = L"{56EB18F8-B008-4CBD-B6D2-8C97FE7E9062}";

std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key, const wchar_t* value, DWORD view) {
    wchar_t buffer[64] = {};
    DWORD size = sizeof buffer - sizeof(wchar_t);
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ | view, nullptr, buffer, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(buffer);
}

}  // namespace

std::optional<int> installed_edge_major() {
    const std::wstring update = std::wstring(L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\") + kEdgeClient;
    struct Place { HKEY root; std::wstring key; const wchar_t* value; DWORD view; };
    const Place places[] = {
        {HKEY_LOCAL_MACHINE, update, L"pv", RRF_SUBKEY_WOW6432KEY},
        {HKEY_LOCAL_MACHINE, update, L"pv", RRF_SUBKEY_WOW6464KEY},
        {HKEY_CURRENT_USER, update, L"pv", 0},
        {HKEY_CURRENT_USER, L"Software\\Microsoft\\Edge\\BLBeacon", L"version", 0},
    };
    for (const Place& place : places) {
        if (auto text = registry_text(place.root, place.key, place.value, place.view)) {
            if (auto major = major_of_version(win::to_utf8(*text))) return major;
        }
    }
    return std::nullopt;
}

}  // namespace tarnivex::winhttp
