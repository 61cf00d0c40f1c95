#pragma once
// The HTTP transport on Windows: WinHTTP, asynchronous requests waited for by a few worker
// threads (at most 4 in flight), certificates always verified against the system's store,
// redirects followed, the system's proxy, timeouts on every step and a deadline on each whole
// request. Cookies live in the WinHTTP session handle only (WinHTTP keeps them in memory,
// never on disk); forgetting them is a new session. The session introduces itself with the
// browser identity of the market client.
#include <memory>

#include "market/http_transport.hpp"

namespace tarnivex::winhttp {

struct Timeouts {
    int resolve_ms = 10000;
    int connect_ms = 10000;
    int send_ms = 20000;
    int receive_ms = 20000;  // each wait for data, also the wait for the answer's headers
    int total_ms = 20000;    // the whole request, redirects included
};

// Where the proxy settings come from: the system's own detection where Windows has it
// (8.1 and later), otherwise the user's Internet Explorer settings; or those settings always.
enum class ProxyLookup { automatic, ie_settings };

std::unique_ptr<HttpTransport> make_winhttp_transport(Timeouts timeouts = {},
                                                      ProxyLookup proxy = ProxyLookup::automatic);

}  // namespace tarnivex::winhttp
