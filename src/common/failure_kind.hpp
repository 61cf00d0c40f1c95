#pragma once
// Why a step failed, as a value. A failure carries its kind beside its text: code decides by the
// kind (which reason and advice a box gives, whether a row is kept or blank, what a host or a route
// is charged with), and the text is only the detail a person reads. Rewording a sentence never
// changes what the program does.
namespace tarnivex {

enum class FailureKind {
    other,              // a failure of the program or a host, not of the service
    too_many_requests,  // a 429 anywhere, or the crumb's "Too Many Requests" after the last identity
    no_connection,      // the network failed: refused, reset, timed out, no route
    name_not_resolved,  // a server name did not resolve (the PC offline, a DNS filter, an ad blocker)
    certificate,        // the certificate was refused (security software inspecting the connection)
    clock_wrong,        // the certificate not yet valid or expired by this computer's clock
    identity_refused,   // every browser identity refused
    consent,            // redirected to the service's consent page
    session_refused,    // the cookie and crumb not accepted after the one renewal, or no crumb
    server_error,       // a route answered an HTTP error (5xx, 403, 404 of the route)
    unreadable,         // an answer that could not be read (not JSON, too large, cut off)
    not_found,          // the service does not know the symbol
    no_price,           // every route answered the symbol without a price
    not_a_ticker,       // a ticker cell whose value cannot be a symbol
};

// The kind's name as docs/market.md, the guide's checks and the tests name it.
inline const char* kind_name(FailureKind kind) {
    switch (kind) {
        case FailureKind::other: return "other";
        case FailureKind::too_many_requests: return "too-many-requests";
        case FailureKind::no_connection: return "no-connection";
        case FailureKind::name_not_resolved: return "name-not-resolved";
        case FailureKind::certificate: return "certificate";
        case FailureKind::clock_wrong: return "clock-wrong";
        case FailureKind::identity_refused: return "identity-refused";
        case FailureKind::consent: return "consent";
        case FailureKind::session_refused: return "session-refused";
        case FailureKind::server_error: return "server-error";
        case FailureKind::unreadable: return "unreadable";
        case FailureKind::not_found: return "not-found";
        case FailureKind::no_price: return "no-price";
        case FailureKind::not_a_ticker: return "not-a-ticker";
    }
    return "other";
}

}  // namespace tarnivex
