#pragma once
// How every request of the market client introduces itself, and how many go at once.
//
// Since early 2025 the service answers "Too Many Requests" (a 429, or the crumb answer
// "Edge: Too Many Requests") to any client whose User-Agent is not a current desktop
// browser's; outdated browser strings are refused too. So the client speaks as the stable
// Chrome on Windows of its release, with the Accept headers such a browser sends.
//
// Renew kBrowserUserAgent with every release, and whenever users report every price blank
// with "too many requests": take the current stable Chrome major version for Windows (Chrome
// sends the minor parts as 0.0.0). Nothing in a request may name this program.
#include <cstddef>

namespace tarnivex {

inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/156.0.0.0 Safari/537.36";
inline constexpr const char* kBrowserAccept =
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8";
inline constexpr const char* kBrowserAcceptLanguage = "en-US,en;q=0.9";

// A burst is refused the same way: the service's well-kept clients have at most about four
// requests in flight at once, and so do both transports.
inline constexpr std::size_t kMaxRequestsInFlight = 4;

}  // namespace tarnivex
