#pragma once
// The HTTP transport on Windows: WinHTTP, synchronous requests on a few worker threads (at
// most 8 in flight), certificates always verified against the system's store, redirects
// followed, timeouts set on the session and on every request. Cookies live in the WinHTTP
// session handle only (WinHTTP keeps them in memory, never on disk); forgetting them is a
// new session.
#include <memory>

#include "market/http_transport.hpp"

namespace tarnivex::winhttp {

struct Timeouts {
    int resolve_ms = 10000;
    int connect_ms = 10000;
    int send_ms = 20000;
    int receive_ms = 20000;  // also the wait for the answer's headers
};

std::unique_ptr<HttpTransport> make_winhttp_transport(Timeouts timeouts = {});

}  // namespace tarnivex::winhttp
