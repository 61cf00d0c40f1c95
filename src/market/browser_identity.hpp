#pragma once
// How every request of the market client introduces itself, and how many go at once.
//
// Since early 2025 the service answers "Too Many Requests" (a 429, or the crumb answer
// "Edge: Too Many Requests") to any client whose User-Agent is not a current desktop
// browser's; outdated browser strings are refused too. A user who unzipped one release keeps it
// for years, so the identity follows the date of the run rather than the date of the build:
// whatever TARNIVEX_USER_AGENT says, else a browser installed on the very machine (Edge or
// Chrome on Windows; Chromium, Chrome or Firefox on Linux) that is still kept up to date, else
// the Chrome of that date by Chrome's published calendar. Nothing in a request may name this
// program.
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

// Chrome's stable channel as Google published it: the date each major version reached it
// (00:00 UTC of that day). Four-weekly through Chrome 152, with the breaks of the summer and the
// year's end; from Chrome 153 on 2026-09-08 one release every two weeks
// (kChromeCadenceDaysAfterTable), which is how the calendar goes on past its last row.
struct ChromeRelease {
    int major;
    int year, month, day;
};
inline constexpr ChromeRelease kChromeStableDates[] = {
    {133, 2025, 2, 4},   {134, 2025, 3, 4},   {135, 2025, 4, 1},   {136, 2025, 4, 29},  {137, 2025, 5, 27},
    {138, 2025, 6, 24},  {139, 2025, 8, 5},   {140, 2025, 9, 2},   {141, 2025, 9, 30},  {142, 2025, 10, 28},
    {143, 2025, 12, 2},  {144, 2026, 1, 13},  {145, 2026, 2, 10},  {146, 2026, 3, 10},  {147, 2026, 4, 7},
    {148, 2026, 5, 5},   {149, 2026, 6, 2},   {150, 2026, 6, 30},  {151, 2026, 7, 28},  {152, 2026, 8, 25},
    {153, 2026, 9, 8},
};
inline constexpr int kChromeCadenceDaysAfterTable = 14;
// The identity speaks as this many releases behind the calendar's newest: a version a day old
// may not have reached every user yet, and one a month old is what most people run.
inline constexpr int kReleasesBehindNewest = 1;
// An installed browser more releases behind its own calendar's newest than this is not spoken
// as (its updates stopped): the service refuses an old browser.
inline constexpr int kInstalledBehindAtMost = 4;
// Firefox's stable releases: Firefox 135 on 2025-02-04, then every four weeks.
inline constexpr int kKnownFirefoxMajor = 135;
inline constexpr int kFirefoxCadenceDays = 28;

// Seconds since 1970 UTC of a release's day.
std::int64_t release_seconds(const ChromeRelease& release);
// The newest Chrome major version on the stable channel at `unix_seconds` by the calendar above
// (never below the table's first).
int newest_chrome_at(std::int64_t unix_seconds);
// The Chrome major version the identity speaks as: kReleasesBehindNewest behind the newest, never
// below the table's first, never lower for a later date.
int chrome_major_at(std::int64_t unix_seconds);
// The newest Firefox major version at `unix_seconds`.
int newest_firefox_at(std::int64_t unix_seconds);
// The Windows desktop Chrome of that major version, as Chrome sends it (minor parts 0.0.0).
std::string chrome_user_agent(int major);
// The Windows desktop Edge of that major version (Edge sends Chrome's string plus Edg/).
std::string edge_user_agent(int major);
// Chrome (or Chromium, which sends the same) on Linux, and Firefox on Linux.
std::string linux_chrome_user_agent(int major);
std::string linux_firefox_user_agent(int major);

// A browser installed on this machine, as its platform's backend finds it.
enum class BrowserKind { windows_edge, windows_chrome, linux_chrome, linux_firefox };
struct InstalledBrowser {
    BrowserKind kind;
    int major;
};
// The User-Agent that browser sends.
std::string user_agent_of(const InstalledBrowser& browser);
// How many releases it is behind the newest of its own calendar at `unix_seconds` (0 or less
// when it is the newest, or ahead of the calendar).
int releases_behind(const InstalledBrowser& browser, std::int64_t unix_seconds);

// The identities a run tries at the crumb, in this order: the run's own browser, then a bare
// Mozilla/5.0.
enum class Identity { run_browser, bare };
inline constexpr Identity kIdentityOrder[] = {Identity::run_browser, Identity::bare};

// The identities of a run, as kIdentityOrder lists them. The run's own is `given` when set and
// not empty (sent as it is), else the installed browser least behind its calendar, when it is at
// most kInstalledBehindAtMost behind (the first listed of equals), else the Chrome of the date.
std::vector<std::string> identities_for_run(const std::optional<std::string>& given,
                                            const std::vector<InstalledBrowser>& installed, std::int64_t unix_now);

// The major version at the start of a version text ("131.0.2903.112" gives 131); nullopt for
// a text that does not start with one.
std::optional<int> major_of_version(const std::string& version);

// The major version a browser prints for --version ("Chromium 131.0.6778.85 built on Debian",
// "Google Chrome 131.0.6778.85", "Mozilla Firefox 128.5.0esr"): the first word that is a version.
std::optional<int> major_in_version_output(const std::string& output);
// The major version in a Firefox installation's application.ini (its "Version=" line of [App]).
std::optional<int> major_in_application_ini(const std::string& text);

// A burst is refused the same way: the service's well-kept clients have at most about four
// requests in flight at once, and so do both transports.
inline constexpr std::size_t kMaxRequestsInFlight = 4;

}  // namespace tarnivex
