#pragma once
// The HTTP transport on Linux: libcurl's multi interface on the calling thread, at most 8
// requests in flight, certificates always verified, connect timeout 10 s, whole request 20 s,
// redirects followed, gzip accepted, one cookie jar for every request of the run.
#include <memory>

#include "market/http_transport.hpp"

namespace tarnivex {

std::unique_ptr<HttpTransport> make_curl_transport();

}  // namespace tarnivex
