#pragma once
// How every request of the market client introduces itself, and how many go at once.
//
// Since early 2025 the service answers "Too Many Requests" (a 429, or the crumb answer
// "Edge: Too Many Requests") to any client whose User-Agent is not a current desktop
// browser's; outdated browser strings are refused too. A user who unzipped one release keeps it
// for years, so the identity follows the date of the run rather than the date of the build:
// the Chrome of that date by Chrome's release cadence, or on Windows the Edge installed on the
// very machine, or whatever TARNIVEX_USER_AGENT says. Nothing in a request may name this program.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnivex {

// The release's own Chrome: only the WinHTTP session's default agent, which no request of the
// client uses (each carries the identity of its run).
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/156.0.0.0 Safari/537.36";
inline constexpr const char* kBrowserAccept =
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8";
inline constexpr const char* kBrowserAcceptLanguage = "en-US,en;q=0.9";
// The identity some of the service's data centres answered when they refused a full Chrome
// string (2025-05).
inline constexpr const char* kBareUserAgent = "Mozilla/5.0";

// A known stable release: Chrome 133 reached the stable channel on 2025-02-04 (00:00 UTC).
inline constexpr int kKnownChromeMajor = 133;
inline constexpr std::int64_t kKnownChromeRelease = 1738627200;
// Chrome's stable channel moves every four weeks, with about one slot a year lost to its
// year-end break; one release is taken off again, since a version not yet out is no better
// than an old one.
inline constexpr int kChromeCadenceDays = 28;

// The Chrome major version taken as current at `unix_seconds` (never below the known one).
int chrome_major_at(std::int64_t unix_seconds);
// The Windows desktop Chrome of that major version, as Chrome sends it (minor parts 0.0.0).
std::string chrome_user_agent(int major);
// The Windows desktop Edge of that major version (Edge sends Chrome's string plus Edg/).
std::string edge_user_agent(int major);

// The identities a run tries at the crumb, in this order: the run's own browser, then a bare
// Mozilla/5.0.
enum class Identity { run_browser, bare };
inline constexpr Identity kIdentityOrder[] = {Identity::run_browser, Identity::bare};

// The identities of a run, as kIdentityOrder lists them. The run's own is `given` when set and not empty (sent as
// it is), else the installed Edge when its major version is known and at most six releases behind the
// date's Chrome, else the Chrome of the date.
std::vector<std::string> identities_for_run(const std::optional<std::string>& given,
                                            std::optional<int> installed_edge_major, std::int64_t unix_now);

// The major version at the start of a version text ("131.0.2903.112" gives 131); nullopt for
// a text that does not start with one.
std::optional<int> major_of_version(const std::string& version);

// A burst is refused the same way: the service's well-kept clients have at most about four
// requests in flight at once, and so do both transports.
inline constexpr std::size_t kMaxRequestsInFlight = 4;

}  // namespace tarnivex
