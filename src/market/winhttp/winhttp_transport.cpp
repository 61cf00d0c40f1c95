#include "market/winhttp/winhttp_transport.hpp"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/windows/utf16.hpp"

namespace tarnivex::winhttp {

namespace {

constexpr std::size_t kMaxInFlight = 8;
constexpr std::size_t kMaxBody = 32u << 20;  // far above any answer of the service

class Handle {
public:
    Handle() = default;
    explicit Handle(HINTERNET h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        std::swap(h_, o.h_);
        return *this;
    }
    ~Handle() {
        if (h_) WinHttpCloseHandle(h_);
    }
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_ = nullptr;
};

// WinHTTP's own text for its error numbers (12002 and up) lives in winhttp.dll.
std::string error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    char number[32];
    std::snprintf(number, sizeof number, "WinHTTP error %lu", static_cast<unsigned long>(code));
    return text.empty() ? std::string(number) : std::string(number) + ": " + win::to_utf8(text);
}

// The failure as the client shows it: the host only, since the path and query carry the
// crumb.
std::string failure(const std::wstring& host, const char* step, DWORD code) {
    const char* kind = "";
    if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT) kind = "timed out; ";
    // Windows says 12175 for an untrusted certificate, Wine 12157.
    if (code == ERROR_WINHTTP_SECURE_FAILURE || code == ERROR_WINHTTP_SECURE_INVALID_CA ||
        code == ERROR_WINHTTP_SECURE_CERT_CN_INVALID || code == ERROR_WINHTTP_SECURE_CERT_DATE_INVALID ||
        code == ERROR_WINHTTP_SECURE_CHANNEL_ERROR || code == ERROR_WINHTTP_SECURE_INVALID_CERT)
        kind = "TLS refused; ";
    return win::to_utf8(host) + ": " + step + " failed: " + kind + error_text(code);
}

std::wstring query_text(HINTERNET request, DWORD what) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
    std::wstring out(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, out.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return {};
    out.resize(size / sizeof(wchar_t));
    return out;
}

HttpHeaders parse_headers(const std::string& raw) {
    HttpHeaders headers;
    std::size_t at = raw.find("\r\n");  // past the status line
    while (at != std::string::npos && at + 2 < raw.size()) {
        const std::size_t start = at + 2;
        const std::size_t end = raw.find("\r\n", start);
        const std::string line = raw.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            headers.emplace_back(line.substr(0, colon), line.substr(v));
        }
        at = end;
    }
    return headers;
}

class WinHttpTransport : public HttpTransport {
public:
    using HttpTransport::get_all;
    explicit WinHttpTransport(Timeouts t) : timeouts_(t) { open_session(); }

    std::vector<HttpResponse> get_all(const std::vector<HttpRequest>& requests, const StopWhen& /*stop_when*/) override {
        std::vector<HttpResponse> responses(requests.size());
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i; (i = next++) < requests.size();) responses[i] = perform(requests[i]);
        };
        const std::size_t workers = std::min(kMaxInFlight, requests.size());
        if (workers <= 1) {
            work();
            return responses;
        }
        std::vector<std::thread> threads;
        for (std::size_t w = 0; w < workers; ++w) threads.emplace_back(work);
        for (auto& t : threads) t.join();
        return responses;
    }

    void clear_cookies() override {
        std::lock_guard<std::mutex> lock(session_mutex_);
        open_session();
    }

private:
    void open_session() {
        Handle session(WinHttpOpen(L"Tarnivex", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
        if (session) {
            WinHttpSetTimeouts(session.get(), timeouts_.resolve_ms, timeouts_.connect_ms, timeouts_.send_ms,
                               timeouts_.receive_ms);
            // gzip undone by WinHTTP where it can (Windows 8.1 and later); where it cannot,
            // no Accept-Encoding is sent and the answers come plain.
            DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
            WinHttpSetOption(session.get(), WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression);
            DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
            protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
#endif
            WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
        }
        session_error_ = session ? 0 : GetLastError();
        session_ = std::make_shared<Handle>(std::move(session));
    }

    std::shared_ptr<Handle> session() {
        std::lock_guard<std::mutex> lock(session_mutex_);
        return session_;
    }

    // Redirects are followed here rather than by WinHTTP, so the final URL is known
    // everywhere (Wine does not report it) and an https answer never leads to http.
    HttpResponse perform(const HttpRequest& request) {
        std::string url = request.url;
        for (int hop = 0;; ++hop) {
            HttpResponse response = perform_one(url, request.headers);
            const bool redirect = response.received && (response.status == 301 || response.status == 302 ||
                                                        response.status == 303 || response.status == 307 ||
                                                        response.status == 308);
            const std::string location = redirect ? header_value(response.headers, "Location") : std::string();
            if (location.empty()) return response;
            const std::string next = resolve(url, location);
            if (hop >= 10 || next.empty() || (url.rfind("https:", 0) == 0 && next.rfind("https:", 0) != 0)) {
                HttpResponse refused;
                refused.error = "a redirect was not followed (too many, or away from https)";
                return refused;
            }
            url = next;
        }
    }

    static std::string header_value(const HttpHeaders& headers, const char* name) {
        for (const auto& [n, v] : headers) {
            if (_stricmp(n.c_str(), name) == 0) return v;
        }
        return {};
    }

    // The target of a Location header: absolute, from the host's root, or beside the path.
    static std::string resolve(const std::string& from, const std::string& location) {
        if (location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0) return location;
        const std::size_t scheme_end = from.find("://");
        if (scheme_end == std::string::npos) return {};
        const std::size_t path_start = from.find('/', scheme_end + 3);
        const std::string origin = from.substr(0, path_start);
        if (location.rfind("//", 0) == 0) return from.substr(0, scheme_end + 1) + location;
        if (location.front() == '/') return origin + location;
        std::string path = path_start == std::string::npos ? "/" : from.substr(path_start);
        path = path.substr(0, path.find_first_of("?#"));
        return origin + path.substr(0, path.rfind('/') + 1) + location;
    }

    HttpResponse perform_one(const std::string& request_url, const HttpHeaders& request_headers) {
        HttpResponse response;
        const std::wstring url = win::to_utf16(request_url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) ||
            (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
            response.error = "not an http or https URL";
            return response;
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
        target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (target.empty()) target = L"/";

        auto session_handle = session();
        if (!*session_handle) {
            response.error = failure(host, "opening WinHTTP", session_error_);
            return response;
        }
        Handle connection(WinHttpConnect(session_handle->get(), host.c_str(), parts.nPort, 0));
        if (!connection) return fail(response, host, "connecting");
        Handle req(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
        if (!req) return fail(response, host, "opening the request");
        DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(req.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
        // The session's timeouts again on the request, and the wait for the answer's headers,
        // which WinHttpSetTimeouts alone does not bound everywhere.
        WinHttpSetTimeouts(req.get(), timeouts_.resolve_ms, timeouts_.connect_ms, timeouts_.send_ms,
                           timeouts_.receive_ms);
        DWORD wait = static_cast<DWORD>(timeouts_.receive_ms);
        WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait);

        std::wstring headers;
        for (const auto& [name, value] : request_headers) headers += win::to_utf16(name + ": " + value) + L"\r\n";
        if (!WinHttpSendRequest(req.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                headers.empty() ? 0 : static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
            return fail(response, host, "sending the request");
        if (!WinHttpReceiveResponse(req.get(), nullptr)) return fail(response, host, "receiving the answer");

        DWORD status = 0, size = sizeof status;
        WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &size, WINHTTP_NO_HEADER_INDEX);
        response.status = static_cast<long>(status);
        response.headers = parse_headers(win::to_utf8(query_text(req.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF)));

        for (;;) {
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(req.get(), &available)) return fail(response, host, "reading the answer");
            if (available == 0) break;
            if (response.body.size() + available > kMaxBody) {
                response.status = 0;
                response.body.clear();
                response.error = win::to_utf8(host) + ": the answer is larger than " + std::to_string(kMaxBody) + " bytes";
                return response;
            }
            const std::size_t at = response.body.size();
            response.body.resize(at + available);
            DWORD read = 0;
            if (!WinHttpReadData(req.get(), response.body.data() + at, available, &read))
                return fail(response, host, "reading the answer");
            response.body.resize(at + read);
        }

        response.final_url = request_url;
        response.received = true;
        return response;
    }

    static HttpResponse& fail(HttpResponse& response, const std::wstring& host, const char* step) {
        const DWORD code = GetLastError();
        response = HttpResponse{};
        response.error = failure(host, step, code);
        return response;
    }

    Timeouts timeouts_;
    std::mutex session_mutex_;
    std::shared_ptr<Handle> session_;
    DWORD session_error_ = 0;
};

}  // namespace

std::unique_ptr<HttpTransport> make_winhttp_transport(Timeouts timeouts) {
    return std::make_unique<WinHttpTransport>(timeouts);
}

}  // namespace tarnivex::winhttp
