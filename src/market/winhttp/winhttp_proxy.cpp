/*
 * Chooses the proxy for the WinHTTP transport. The constructor either confirms that WinHTTP
 * accepts its own automatic detection or reads the user's Internet Explorer settings once.
 * open_session then opens sessions with automatic, named or no proxy. route asks WinHTTP for one
 * URL's proxy on a detached thread and sets it on the request. The lookup session and given_up_
 * are shared by all callers under mutex_: one failed or late lookup sets given_up_, and later
 * requests keep the session's own route.
 */
#include "market/winhttp/winhttp_proxy.hpp"

#include <chrono>
#include <condition_variable>
#include <thread>

#include "common/windows/utf16.hpp"

namespace tarnivex::winhttp {

namespace {

// How long one automatic lookup may take (WPAD by DHCP and DNS, then the PAC script fetched
// and run) before the run stops asking.
constexpr auto kLookupBound = std::chrono::seconds(5);
// The same bound as kLookupBound in milliseconds, applied to each of the lookup session's four
// timeouts.
constexpr int kLookupTimeoutMs = 5000;

// Copies a string WinHTTP allocated and frees it with GlobalFree; a null pointer gives an empty
// string.
std::wstring take(LPWSTR text) {
    std::wstring out = text ? std::wstring(text) : std::wstring();
    if (text) GlobalFree(text);
    return out;
}

// The answer of one lookup, shared with the thread that asks WinHTTP, which may outlive the
// wait for it.
struct Lookup {
    // Held by shared_ptr, so the detached thread can still write here after route has stopped
    // waiting.
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    bool found = false;
    DWORD access = WINHTTP_ACCESS_TYPE_NO_PROXY;
    std::wstring proxy, bypass;
};

}  // namespace

ProxyRoutes::ProxyRoutes(ProxyLookup lookup) {
    if (lookup == ProxyLookup::automatic) {
        // Opened only to test whether the automatic access type is accepted; the probe closes at
        // the end of this block.
        Handle probe(WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                 WINHTTP_FLAG_ASYNC));
        automatic_ = static_cast<bool>(probe);  // refused (ERROR_INVALID_PARAMETER) before Windows 8.1
        if (automatic_) return;
    }
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return;  // no settings: directly
    auto_detect_ = config.fAutoDetect != FALSE;
    pac_url_ = take(config.lpszAutoConfigUrl);
    fixed_ = take(config.lpszProxy);
    bypass_ = take(config.lpszProxyBypass);
    // A lookup session exists only when detection or a script is configured; if it cannot open,
    // given_up_ makes every route return at once.
    if (per_request()) {
        lookup_session_ = std::make_shared<Handle>(
            WinHttpOpen(L"", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (*lookup_session_) {
            WinHttpSetTimeouts(lookup_session_->get(), kLookupTimeoutMs, kLookupTimeoutMs, kLookupTimeoutMs,
                               kLookupTimeoutMs);
        } else {
            given_up_ = true;
        }
    }
}

HINTERNET ProxyRoutes::open_session(const std::wstring& agent, DWORD flags) const {
    if (automatic_)
        return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                           WINHTTP_NO_PROXY_BYPASS, flags);
    if (!fixed_.empty())
        return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, fixed_.c_str(),
                           bypass_.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass_.c_str(), flags);
    return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                       flags);
}

void ProxyRoutes::route(HINTERNET request, const std::wstring& url) {
    if (!per_request()) return;
    std::shared_ptr<Handle> session;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (given_up_) return;
        // The copy keeps the lookup session alive for the thread even if the owner drops its
        // pointer.
        session = lookup_session_;
    }
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (auto_detect_) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (!pac_url_.empty()) options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.fAutoLogonIfChallenged = TRUE;

    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, session, url, options, pac = pac_url_]() mutable {
            // Set inside the thread so the pointer refers to the thread's own copy of the URL,
            // which lives as long as the lambda.
            options.lpszAutoConfigUrl = pac.empty() ? nullptr : pac.c_str();
            WINHTTP_PROXY_INFO info{};
            const bool found = WinHttpGetProxyForUrl(session->get(), url.c_str(), &options, &info) != FALSE;
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->found = found;
            lookup->access = info.dwAccessType;
            lookup->proxy = take(info.lpszProxy);
            lookup->bypass = take(info.lpszProxyBypass);
            lookup->done = true;
            lookup->done_cv.notify_all();
        }).detach();
    } catch (const std::exception&) {
        return;  // no thread for it: the session's own route
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // After 5 s, or on a failed lookup, the run stops asking; a late thread still writes into its
    // own Lookup, which it keeps alive.
    if (!lookup->done_cv.wait_for(lock, kLookupBound, [&] { return lookup->done; }) || !lookup->found) {
        std::lock_guard<std::mutex> give_up(mutex_);
        given_up_ = true;
        return;
    }
    WINHTTP_PROXY_INFO info{};
    // Any answered access type other than a named proxy is set as no proxy.
    info.dwAccessType = lookup->access == WINHTTP_ACCESS_TYPE_NAMED_PROXY ? WINHTTP_ACCESS_TYPE_NAMED_PROXY
                                                                          : WINHTTP_ACCESS_TYPE_NO_PROXY;
    // These point into lookup's strings, which stay alive through WinHttpSetOption since route
    // still holds lookup.
    info.lpszProxy = lookup->proxy.empty() ? nullptr : lookup->proxy.data();
    info.lpszProxyBypass = lookup->bypass.empty() ? nullptr : lookup->bypass.data();
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
}

std::string ProxyRoutes::describe() const {
    if (automatic_) return "automatic";
    // With fixed proxy HOST:PORT and detection on, this gives "fixed HOST:PORT, detected per
    // request".
    std::string text = fixed_.empty() ? "direct" : "fixed " + win::to_utf8(fixed_);
    if (!bypass_.empty()) text += " bypassing " + win::to_utf8(bypass_);
    if (auto_detect_) text += ", detected per request";
    if (!pac_url_.empty()) text += ", script " + win::to_utf8(pac_url_);
    return text;
}

}  // namespace tarnivex::winhttp
