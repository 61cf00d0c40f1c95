#include "market/winhttp/winhttp_exchange.hpp"

#include <atomic>
#include <vector>

#include "common/windows/utf16.hpp"

namespace tarnivex::winhttp {

namespace {

constexpr DWORD kReadChunk = 64 * 1024;

// The state of one request that its callbacks write. Shared by the worker and WinHTTP: the
// worker may give up on a request whose callbacks still come, so whichever of the two is
// last frees it (WinHTTP's last word is HANDLE_CLOSING).
struct Pending {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> status{0};
    std::atomic<DWORD> error{0};
    std::atomic<DWORD> value{0};
    std::atomic<DWORD> secure_flags{0};  // what a refused certificate was refused for
    std::atomic<int> owners{1};
    std::vector<char> buffer = std::vector<char>(kReadChunk);

    ~Pending() {
        if (event) CloseHandle(event);
    }
    void release() {
        if (--owners == 0) delete this;
    }
};

class PendingRef {
public:
    PendingRef() : p_(new Pending) {}
    ~PendingRef() { p_->release(); }
    PendingRef(const PendingRef&) = delete;
    PendingRef& operator=(const PendingRef&) = delete;
    Pending* operator->() const { return p_; }
    Pending* get() const { return p_; }

private:
    Pending* p_;
};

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

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

std::string header_value(const HttpHeaders& headers, const std::string& name) {
    for (const auto& [n, v] : headers) {
        if (lower(n) == name) return v;
    }
    return {};
}

class Exchange {
public:
    Exchange(const ExchangeSettings& settings, Clock::time_point deadline, int total_ms)
        : settings_(settings), deadline_(deadline), total_ms_(total_ms) {}

    HttpResponse run(const std::string& request_url, const HttpHeaders& request_headers) {
        const std::wstring url = win::to_utf16(request_url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) ||
            (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
            return refused("not an http or https URL");
        host_.assign(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
        target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (target.empty()) target = L"/";

        connection_ = Handle(WinHttpConnect(settings_.session, host_.c_str(), parts.nPort, 0));
        if (!connection_) return failed("connecting", GetLastError());
        request_ = Handle(WinHttpOpenRequest(connection_.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                             WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
        if (!request_) return failed("opening the request", GetLastError());
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(pending_.get());
        ++pending_->owners;
        if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) {
            --pending_->owners;
            return failed("opening the request", GetLastError());
        }
        if (!prepare(url, request_headers)) return failed("opening the request", GetLastError());

        if (!WinHttpSendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
            !await(WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE))
            return failed("sending the request");
        if (!WinHttpReceiveResponse(request_.get(), nullptr) || !await(WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE)) {
            const DWORD async_error = pending_->error;
            const DWORD error = async_error ? async_error : GetLastError();
            closed_before_answer_ = !timed_out_ && (error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE ||
                                                    error == ERROR_WINHTTP_CONNECTION_ERROR);
            return failed("receiving the answer");
        }

        HttpResponse response;
        DWORD status = 0, size = sizeof status;
        WinHttpQueryHeaders(request_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        response.status = static_cast<long>(status);
        response.headers = parse_headers(win::to_utf8(query_text(request_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF)));
        // A 429 is the rate limit whatever its body: its status is the answer, and the body is
        // not read (where WinHTTP decodes gzip itself, a body that does not decode would fail
        // the read and hide the status).
        if (transport_rules::answered_whatever_the_body(response.status)) {
            response.final_url = request_url;
            response.received = true;
            return response;
        }
        const std::string encoding = lower(header_value(response.headers, "content-encoding"));
        const bool decoded = settings_.decompression && (encoding == "gzip" || encoding == "deflate");
        if (!encoding.empty() && encoding != "identity" && !decoded)
            return refused("the answer came encoded as \"" + encoding + "\", which is not decoded here");

        for (;;) {
            if (!WinHttpQueryDataAvailable(request_.get(), nullptr) || !await(WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE))
                return slow_answer(failed("reading the answer"));
            const DWORD available = pending_->value;
            if (available == 0) break;
            const DWORD want = available < kReadChunk ? available : kReadChunk;
            if (!WinHttpReadData(request_.get(), pending_->buffer.data(), want, nullptr) ||
                !await(WINHTTP_CALLBACK_STATUS_READ_COMPLETE))
                return failed("reading the answer");
            const DWORD read = pending_->value;
            if (read == 0) break;
            if (response.body.size() + read > kMaxBody)
                return refused(NetworkFailure::too_large, transport_rules::too_large_text(kMaxBody));
            response.body.append(pending_->buffer.data(), read);
        }
        response.final_url = request_url;
        response.received = true;
        return response;
    }

    // The connection closed before any answer came, nothing timed out: what a server does
    // that ends a kept connection (its keep-alive ran out) at the moment it is used again.
    bool closed_before_answer() const { return closed_before_answer_; }

private:
    // The request's options and headers before it goes out. The caller's headers are sent as
    // given, replacing WinHTTP's own (its User-Agent is the session's agent), except
    // Accept-Encoding: only what this session really decodes may be offered, and WinHTTP
    // offers that itself ("gzip, deflate") where it decodes; under Wine it offers nothing.
    bool prepare(const std::wstring& url, const HttpHeaders& request_headers) {
        DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        WinHttpSetOption(request_.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
        // The session's timeouts again on the request, and the wait for the answer's headers,
        // which WinHttpSetTimeouts alone does not bound everywhere.
        const Timeouts& t = settings_.timeouts;
        WinHttpSetTimeouts(request_.get(), t.resolve_ms, t.connect_ms, t.send_ms, t.receive_ms);
        DWORD wait = static_cast<DWORD>(t.receive_ms);
        WinHttpSetOption(request_.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait);
        if (settings_.route) settings_.route(request_.get(), url);

        std::wstring headers;
        for (const auto& [name, value] : request_headers) {
            if (lower(name) != "accept-encoding") headers += win::to_utf16(name + ": " + value) + L"\r\n";
        }
        return headers.empty() || WinHttpAddRequestHeaders(request_.get(), headers.c_str(), static_cast<DWORD>(-1),
                                                           WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    }

    // Waits for the completion `want` of the operation just started. False when WinHTTP
    // reported an error instead, or when the deadline passed (the request is then closed,
    // which ends it on WinHTTP's side as soon as WinHTTP can).
    bool await(DWORD want) {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0 || WaitForSingleObject(pending_->event, static_cast<DWORD>(left)) != WAIT_OBJECT_0) {
                timed_out_ = true;
                request_.close();
                return false;
            }
            const DWORD status = pending_->status;
            if (status == want) return true;
            if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return false;
        }
    }

    HttpResponse failed(const char* step) {
        if (timed_out_) {
            const int total = total_ms_;
            return refused(NetworkFailure::timed_out, "timed out; no whole answer within " +
                           (total % 1000 ? std::to_string(total) + " ms" : std::to_string(total / 1000) + " s"));
        }
        const DWORD error = pending_->error;
        return failed(step, error ? error : GetLastError());
    }

    HttpResponse failed(const char* step, DWORD code) {
        HttpResponse response;
        response.error = failure(host_, step, code);
        response.failure = failure_kind(code);
        // Asynchronous WinHTTP says only "secure failure"; its callback said why.
        if (code == ERROR_WINHTTP_SECURE_FAILURE && (pending_->secure_flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID))
            response.failure = NetworkFailure::certificate_date;
        return response;
    }

    // An answer that began (its headers came) and then did not finish in time is a slow
    // answer, not a network that swallows what it is sent: the client then goes on.
    static HttpResponse slow_answer(HttpResponse response) {
        if (response.failure == NetworkFailure::timed_out) response.failure = transport_rules::after_deadline(true);
        return response;
    }

    HttpResponse refused(const std::string& why) { return refused(NetworkFailure::other, why); }
    HttpResponse refused(NetworkFailure kind, const std::string& why) {
        HttpResponse response;
        response.failure = kind;
        response.error = host_.empty() ? why : win::to_utf8(host_) + ": " + why;
        return response;
    }

    const ExchangeSettings& settings_;
    Clock::time_point deadline_;
    int total_ms_;
    PendingRef pending_;
    std::wstring host_;
    Handle connection_;
    Handle request_;  // closed first
    bool timed_out_ = false;
    bool closed_before_answer_ = false;
};

// A kept connection the server closes as it is used again fails each request that meets
// it; the pool holds at most one per worker.
constexpr int kTriesOnClosedConnections = 1 + 4;

}  // namespace

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* pending = reinterpret_cast<Pending*>(context);
    if (!pending) return;  // the session's and connections' own callbacks
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING: pending->release(); return;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: pending->value = *static_cast<DWORD*>(info); break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: pending->value = length; break;
        case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
            if (info) pending->secure_flags = *static_cast<DWORD*>(info);
            return;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            pending->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
            break;
        default: return;
    }
    pending->status = status;
    SetEvent(pending->event);
}

// A GET that met a kept connection the server had just closed (no answer began, nothing
// timed out) is sent again, on another connection: it changes nothing, and a browser does
// the same. Seen under Wine against a server whose keep-alive ends after 5 s, when a request
// went out just then (after a 5 s wait for a proxy script).
HttpResponse exchange(const std::string& url, const HttpHeaders& headers, const ExchangeSettings& settings,
                      Clock::time_point deadline, int total_ms) {
    for (int tries = 1;; ++tries) {
        Exchange attempt(settings, deadline, total_ms);
        HttpResponse response = attempt.run(url, headers);
        if (!attempt.closed_before_answer() || tries == kTriesOnClosedConnections || Clock::now() >= deadline)
            return response;
    }
}

}  // namespace tarnivex::winhttp
