#pragma once
// The proxy the user's system names, as a browser on it would use it. From Windows 8.1 on,
// WinHTTP finds it itself (WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY: the settings of the user,
// WPAD and PAC scripts included). Before, or when asked to, the user's Internet Explorer
// settings are read once: a fixed proxy and its bypass list go on the session, and
// automatic detection or a PAC script is asked per request, within a bound, since WPAD can
// hang on a network that does not answer it; after one lookup fails or takes too long the
// run goes on with the fixed proxy, or directly.
#include <memory>
#include <mutex>
#include <string>

#include "market/winhttp/winhttp_handle.hpp"
#include "market/winhttp/winhttp_transport.hpp"

namespace tarnivex::winhttp {

class ProxyRoutes {
public:
    explicit ProxyRoutes(ProxyLookup lookup);

    // Opens a session as the settings say; a null handle with GetLastError() set on failure.
    HINTERNET open_session(const std::wstring& agent, DWORD flags) const;
    // Sets the proxy of one request where the settings name one per URL.
    void route(HINTERNET request, const std::wstring& url);

    bool per_request() const { return auto_detect_ || !pac_url_.empty(); }
    // What the session uses, in words ("automatic", "direct", "fixed HOST:PORT", ...).
    std::string describe() const;

private:
    bool automatic_ = false;
    bool auto_detect_ = false;
    std::wstring pac_url_;
    std::wstring fixed_, bypass_;
    std::mutex mutex_;
    bool given_up_ = false;
    std::shared_ptr<Handle> lookup_session_;
};

}  // namespace tarnivex::winhttp
