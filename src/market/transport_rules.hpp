#pragma once
// The rules both HTTP transports (libcurl, WinHTTP) follow, in one place, and the one contract
// suite (tests/contract/transport_contract.*) holds each backend to: the deadlines, the size cap,
// what a 429 and a slow answer are.
#include <chrono>
#include <cstddef>
#include <string>

#include "market/http_transport.hpp"

namespace tarnivex::transport_rules {

inline constexpr std::chrono::milliseconds kConnectDeadline{10'000};
// The whole request (redirects and a dripping answer included), unless it carries a shorter one.
inline constexpr std::chrono::milliseconds kRequestDeadline{20'000};
// Of decoded body per answer: beyond it the transfer ends at once (a gzip bomb is never inflated).
inline constexpr std::size_t kMaxBodyBytes = std::size_t{4} << 20;

// A request's own deadline where it has one shorter than the transport's, else the transport's.
inline long deadline_ms(const HttpRequest& request, long transport_ms) {
    const long own = static_cast<long>(request.deadline.count());
    return own > 0 && own < transport_ms ? own : transport_ms;
}

// A deadline passed: a request no answer began for was swallowed; one whose answer began (its
// status line came) and then came too slowly is a slow answer, and the client goes on.
inline NetworkFailure after_deadline(bool answer_began) {
    return answer_began ? NetworkFailure::other : NetworkFailure::timed_out;
}

// A 429 is the service's rate limit whatever follows its status line (a body that cannot be
// decoded, a connection dropped): it is an answer, so the client's breaker sees it.
inline bool answered_whatever_the_body(long status) { return status == 429; }

inline std::string too_large_text(std::size_t cap) {
    return "the answer is larger than " + std::to_string(cap >> 20) + " MiB";
}

}  // namespace tarnivex::transport_rules
