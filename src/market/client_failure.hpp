#pragma once
// The kind each of the client's texts reports, in one table: the core decides by the kind, and
// the texts of messages.hpp may be reworded without changing what any caller does.
#include <string>

#include "common/error.hpp"
#include "market/messages.hpp"
#include "market/network_judgment.hpp"

namespace tarnivex {

struct FailureKindOf {
    market_texts::Failure failure;
    FailureKind kind;
};

inline constexpr FailureKindOf kFailureKinds[] = {
    {market_texts::Failure::too_many_requests, FailureKind::too_many_requests},
    {market_texts::Failure::identity_refused, FailureKind::identity_refused},
    {market_texts::Failure::name_blocked, FailureKind::name_not_resolved},
    {market_texts::Failure::tls_failed, FailureKind::certificate},
    {market_texts::Failure::clock_wrong, FailureKind::clock_wrong},
    {market_texts::Failure::unreachable, FailureKind::no_connection},
    {market_texts::Failure::consent, FailureKind::consent},
    {market_texts::Failure::unauthorized, FailureKind::session_refused},
    {market_texts::Failure::route_failed, FailureKind::server_error},
    {market_texts::Failure::unreadable, FailureKind::unreadable},
    {market_texts::Failure::no_session, FailureKind::session_refused},
    {market_texts::Failure::not_found, FailureKind::not_found},
    {market_texts::Failure::not_a_ticker, FailureKind::not_a_ticker},
};

inline FailureKind kind_of(market_texts::Failure failure) {
    for (const FailureKindOf& row : kFailureKinds) {
        if (row.failure == failure) return row.kind;
    }
    return FailureKind::other;
}

// A failure with its kind and its description (the detail already made safe to show).
inline ClientFailure client_failure(market_texts::Failure failure, const std::string& detail) {
    return {kind_of(failure), market_texts::described(failure, detail)};
}
inline ClientFailure client_failure(market_texts::Failure failure, const std::string& symbol, const std::string& detail) {
    return {kind_of(failure), market_texts::described(failure, symbol, detail)};
}

// What a caller is raised: an unknown symbol as its own type, anything else as a MarketError
// of its kind.
[[noreturn]] inline void raise(const ClientFailure& failure) {
    if (failure.kind == FailureKind::not_found) throw UnknownSymbol(failure.text);
    throw MarketError(failure.text, failure.kind);
}

}  // namespace tarnivex
