#pragma once
// HTTP as the Yahoo client needs it: GETs with headers, several in flight at once, and a
// failure of the network kept apart from an HTTP status. Backends: libcurl (Linux),
// WinHTTP (Windows), and whatever a test puts in between.
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tarnivex {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url;
    HttpHeaders headers;
    // A deadline of this request's own, shorter than the transport's (the cookie host's, so a
    // name pointed at an address that drops packets costs seconds); zero: the transport's.
    std::chrono::milliseconds deadline{0};
};

// What kind of network failure a request met, where the backend can tell: the client takes
// the cookie from its next host on any of them, and says plainly when a name did not resolve
// (a DNS filter) or a certificate was refused (an inspecting proxy).
// timed_out: no answer began within the deadline (an answer that began and then came too
// slowly is `other`): a network that swallows what it is sent. certificate_date: the host's
// certificate is not yet valid or has expired by this computer's clock (a clock set wrong).
// too_large: the answer went past the transport's size cap (a portal's page, a gzip bomb); it is
// ended at once and is one failed request, not a failing host.
enum class NetworkFailure { none, name_not_resolved, connection, tls, timed_out, other, certificate_date, too_large };

struct HttpResponse {
    // True when an HTTP answer arrived (whatever its status); false when the network
    // failed (no connection, timeout, TLS refused), with `error` saying why.
    bool received = false;
    std::string error;
    NetworkFailure failure = NetworkFailure::none;  // set with received false
    long status = 0;
    HttpHeaders headers;  // of the final answer, after redirects
    std::string body;     // decoded (gzip undone)
    std::string final_url;
    // True when the transport never started this request because the run's stop signal
    // had already been given (received is then false as well).
    bool not_started = false;
};

// Looks at one finished answer and says whether the run must start no further request
// (the client's breaker after a rate limit). Called once per finished request, from one
// thread at a time; a request not yet started when it says true is answered not_started.
using StopWhen = std::function<bool(const HttpResponse&)>;

// Called on the thread that called get_all, over and over while it waits for answers: at
// once when the window system has something for that thread, else at least every 100 ms.
// There the program lets its windows answer what they were sent (repaints, the system's
// "is it hung?" pings), so a window open during a wait of 20 s is never marked as not
// responding. It returns promptly and starts no work of its own.
using WhileWaiting = std::function<void()>;

class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Performs all the requests, at most a backend-chosen number in flight at once,
    // following redirects, verifying TLS certificates, with short timeouts; answers in
    // the requests' order. Never raises for a network failure: it is in the response.
    // After stop_when (if given) has answered true, no further request is started.
    virtual std::vector<HttpResponse> get_all(const std::vector<HttpRequest>& requests,
                                              const StopWhen& stop_when) = 0;
    std::vector<HttpResponse> get_all(const std::vector<HttpRequest>& requests) { return get_all(requests, {}); }
    // The whole deadline of a request without one of its own. The client's patience with the
    // network (the cookie hosts' share, the quiet of a dead network) is measured against it.
    virtual std::chrono::milliseconds request_deadline() const { return std::chrono::milliseconds{20'000}; }
    // Forgets every cookie the service has set; cookies are otherwise kept for the run
    // and sent back on later requests to the hosts that set them.
    virtual void clear_cookies() = 0;

    HttpResponse get(const HttpRequest& request) { return get_all({request}).front(); }

    void set_while_waiting(WhileWaiting hook) { while_waiting_ = std::move(hook); }

protected:
    const WhileWaiting& while_waiting() const { return while_waiting_; }

private:
    WhileWaiting while_waiting_;
};

}  // namespace tarnivex
