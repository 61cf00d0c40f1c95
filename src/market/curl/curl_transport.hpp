#pragma once
// The HTTP transport on Linux: libcurl's multi interface on the calling thread, at most 4
// requests in flight, certificates always verified, connect timeout 10 s, whole request 20 s
// (or a request's own shorter deadline), answers of at most 4 MiB decoded, redirects followed
// (never from https to http), gzip, deflate and br accepted, the proxy of
// https_proxy/HTTPS_PROXY, one cookie jar for every request of the run. After the stop signal
// no further request starts; those in flight finish.
#include <cstddef>
#include <memory>
#include <string>

#include "market/http_transport.hpp"
#include "market/transport_rules.hpp"

namespace tarnivex {

struct CurlOptions {
    long connect_timeout_ms = transport_rules::kConnectDeadline.count();
    long request_timeout_ms = transport_rules::kRequestDeadline.count();  // the whole request, a dripping answer included
    std::size_t max_body_bytes = transport_rules::kMaxBodyBytes;
    std::string ca_file;  // trusted roots instead of the system's (a test's own certificate)
};

std::unique_ptr<HttpTransport> make_curl_transport(CurlOptions options = {});

}  // namespace tarnivex
