#pragma once
// HTTP as the Yahoo client needs it: GETs with headers, several in flight at once, and a
// failure of the network kept apart from an HTTP status. Backends: libcurl (Linux),
// WinHTTP (Windows), and whatever a test puts in between.
#include <string>
#include <utility>
#include <vector>

namespace tarnivex {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string url;
    HttpHeaders headers;
};

struct HttpResponse {
    // True when an HTTP answer arrived (whatever its status); false when the network
    // failed (no connection, timeout, TLS refused), with `error` saying why.
    bool received = false;
    std::string error;
    long status = 0;
    HttpHeaders headers;  // of the final answer, after redirects
    std::string body;     // decoded (gzip undone)
    std::string final_url;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;

    // Performs all the requests, at most a backend-chosen number in flight at once,
    // following redirects, verifying TLS certificates, with short timeouts; answers in
    // the requests' order. Never raises for a network failure: it is in the response.
    virtual std::vector<HttpResponse> get_all(const std::vector<HttpRequest>& requests) = 0;
    // Forgets every cookie the service has set; cookies are otherwise kept for the run
    // and sent back on later requests to the hosts that set them.
    virtual void clear_cookies() = 0;

    HttpResponse get(const HttpRequest& request) { return get_all({request}).front(); }
};

}  // namespace tarnivex
