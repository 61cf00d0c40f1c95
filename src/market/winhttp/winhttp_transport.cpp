#include "market/winhttp/winhttp_transport.hpp"
#include "market/transport_rules.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "common/windows/utf16.hpp"
#include "market/browser_identity.hpp"
#include "market/winhttp/winhttp_exchange.hpp"
#include "market/winhttp/winhttp_proxy.hpp"

namespace tarnivex::winhttp {

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The target of a Location header: absolute, from the host's root, or beside the path.
std::string resolve(const std::string& from, const std::string& location) {
    if (starts_with(location, "http://") || starts_with(location, "https://")) return location;
    const std::size_t scheme_end = from.find("://");
    if (scheme_end == std::string::npos) return {};
    const std::size_t path_start = from.find('/', scheme_end + 3);
    const std::string origin = from.substr(0, path_start);
    if (starts_with(location, "//")) return from.substr(0, scheme_end + 1) + location;
    if (location.front() == '/') return origin + location;
    std::string path = path_start == std::string::npos ? "/" : from.substr(path_start);
    path = path.substr(0, path.find_first_of("?#"));
    return origin + path.substr(0, path.rfind('/') + 1) + location;
}

std::string location_of(const HttpResponse& response) {
    const bool redirect = response.received && (response.status == 301 || response.status == 302 ||
                                                response.status == 303 || response.status == 307 ||
                                                response.status == 308);
    if (!redirect) return {};
    for (const auto& [name, value] : response.headers) {
        if (_stricmp(name.c_str(), "Location") == 0) return value;
    }
    return {};
}

HttpResponse failed(std::string why) {
    HttpResponse response;
    response.error = std::move(why);
    return response;
}

// One session: the cookies of the run, the proxy, the timeouts.
struct Session {
    Handle handle;
    DWORD error = 0;
    ExchangeSettings settings;
};

class WinHttpTransport : public HttpTransport {
public:
    using HttpTransport::get_all;
    WinHttpTransport(Timeouts t, ProxyLookup proxy) : timeouts_(t), proxies_(proxy) { open_session(); }

    // Workers take the requests in order. Each finished answer is shown to stop_when, one at
    // a time; once it has said stop, the workers take the remaining requests without starting
    // them, and those in flight finish within their deadline.
    std::vector<HttpResponse> get_all(const std::vector<HttpRequest>& requests, const StopWhen& stop_when) override {
        std::vector<HttpResponse> responses(requests.size());
        std::mutex mutex;
        std::size_t next = 0;
        bool stopped = false;
        std::exception_ptr stop_error;
        auto work = [&] {
            for (;;) {
                std::size_t i;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (next >= requests.size()) return;
                    i = next++;
                    if (stopped) {
                        responses[i].not_started = true;
                        responses[i].error = "not started: the run was stopped";
                        continue;
                    }
                }
                responses[i] = perform_guarded(requests[i]);
                if (!stop_when) continue;
                std::lock_guard<std::mutex> lock(mutex);
                try {
                    if (stop_when(responses[i])) stopped = true;
                } catch (...) {
                    // The caller's own failure: no further request, and it is raised to the
                    // caller once every worker has ended.
                    stopped = true;
                    if (!stop_error) stop_error = std::current_exception();
                }
            }
        };
        std::vector<std::thread> threads;
        const std::size_t workers = std::min(kMaxRequestsInFlight, requests.size());
        // Set when the last worker has ended; this thread waits for it with its windows
        // answering. The count holds one for this thread until every worker is started.
        std::unique_ptr<void, decltype(&CloseHandle)> ended(CreateEventW(nullptr, TRUE, FALSE, nullptr), &CloseHandle);
        std::atomic<std::size_t> running{1};
        const auto leave = [&] {
            if (running.fetch_sub(1) == 1) SetEvent(ended.get());
        };
        const auto worker = [&] {
            work();
            leave();
        };
        // One request gets a thread of its own too when the wait can answer the windows.
        const bool answering = ended != nullptr && while_waiting() != nullptr;
        try {
            for (std::size_t w = 0; (workers > 1 || answering) && w < workers; ++w) {
                ++running;
                try {
                    threads.emplace_back(worker);
                } catch (...) {
                    --running;
                    throw;
                }
            }
        } catch (const std::exception&) {
            // Fewer threads than asked for: those there are take all the requests.
        }
        leave();
        if (threads.empty()) {
            work();
        } else if (answering) {
            wait_answering(ended.get());
        }
        for (auto& t : threads) t.join();
        if (stop_error) std::rethrow_exception(stop_error);
        return responses;
    }

    std::chrono::milliseconds request_deadline() const override {
        return std::chrono::milliseconds{timeouts_.total_ms};
    }

    void clear_cookies() override {
        std::lock_guard<std::mutex> lock(session_mutex_);
        open_session();
    }

private:
    // Until `ended` is set. The thread's window messages are handed to the hook as they
    // come (MsgWaitForMultipleObjects wakes for them), and nothing else runs here.
    void wait_answering(HANDLE ended) const {
        const WhileWaiting& hook = while_waiting();
        while (MsgWaitForMultipleObjectsEx(1, &ended, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0) hook();
    }

    void open_session() {
        auto session = std::make_shared<Session>();
        session->handle = Handle(proxies_.open_session(win::to_utf16(kBrowserUserAgent), WINHTTP_FLAG_ASYNC));
        session->error = session->handle ? 0 : GetLastError();
        if (HINTERNET h = session->handle.get()) {
            WinHttpSetStatusCallback(h, on_status, kStatusFlags, 0);
            WinHttpSetTimeouts(h, timeouts_.resolve_ms, timeouts_.connect_ms, timeouts_.send_ms, timeouts_.receive_ms);
            // gzip undone by WinHTTP where it can (Windows 8.1 and later; Wine cannot, error
            // 12009); where it cannot, no encoding is offered and the answers come plain.
            DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
            session->settings.decompression =
                WinHttpSetOption(h, WINHTTP_OPTION_DECOMPRESSION, &decompression, sizeof decompression) != FALSE;
            DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
#ifdef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
            protocols |= WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
#endif
            WinHttpSetOption(h, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof protocols);
        }
        session->settings.session = session->handle.get();
        session->settings.timeouts = timeouts_;
        if (proxies_.per_request())
            session->settings.route = [this](HINTERNET request, const std::wstring& url) { proxies_.route(request, url); };
        session_ = std::move(session);
    }

    std::shared_ptr<Session> session() {
        std::lock_guard<std::mutex> lock(session_mutex_);
        return session_;
    }

    // A failure of this worker (out of memory above all) is this request's failure: the
    // other requests go on, and nothing escapes the thread. The texts of the first two are
    // short enough to need no memory of their own.
    HttpResponse perform_guarded(const HttpRequest& request) noexcept {
        try {
            try {
                return perform(request);
            } catch (const std::bad_alloc&) {
                return failed("out of memory");
            } catch (const std::exception& e) {
                return failed(std::string("request failed: ") + e.what());
            }
        } catch (...) {
            return failed("failed");
        }
    }

    // Redirects are followed here rather than by WinHTTP, so the final URL is known
    // everywhere (Wine does not report it) and an https answer never leads to http.
    HttpResponse perform(const HttpRequest& request) {
        const auto session_now = session();
        if (!session_now->handle) return failed("opening WinHTTP failed: WinHTTP error " + std::to_string(session_now->error));
        // A request's own deadline, where it has one, shortens the transport's.
        const int total_ms = static_cast<int>(transport_rules::deadline_ms(request, timeouts_.total_ms));
        const auto deadline = Clock::now() + std::chrono::milliseconds(total_ms);
        std::string url = request.url;
        for (int hop = 0;; ++hop) {
            HttpResponse response = exchange(url, request.headers, session_now->settings, deadline, total_ms);
            const std::string location = location_of(response);
            if (location.empty()) return response;
            const std::string next = resolve(url, location);
            if (hop >= 10 || next.empty() || (starts_with(url, "https:") && !starts_with(next, "https:")))
                return failed("a redirect was not followed (too many, or away from https)");
            url = next;
        }
    }

    Timeouts timeouts_;
    ProxyRoutes proxies_;
    std::mutex session_mutex_;
    std::shared_ptr<Session> session_;
};

}  // namespace

std::unique_ptr<HttpTransport> make_winhttp_transport(Timeouts timeouts, ProxyLookup proxy) {
    return std::make_unique<WinHttpTransport>(timeouts, proxy);
}

}  // namespace tarnivex::winhttp
