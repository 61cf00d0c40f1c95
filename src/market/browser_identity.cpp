/*
 * Works out the User-Agent strings a run sends, from the date of the run and the browsers found
 * installed, and reads browser major versions out of `--version` output or a Firefox
 * application.ini. The Chrome and Firefox version for a date comes from the release table turned
 * into Unix seconds, plus the fixed cadence past the table's end. `identities_for_run` takes an
 * explicit agent, else the freshest installed browser, else the dated Chrome, and lists it ahead
 * of the bare agent.
 */
#include "market/browser_identity.hpp"

#include <algorithm>
#include <iterator>

namespace tarnivex {

namespace {

constexpr std::int64_t kDay = 86'400;

// Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
constexpr std::int64_t days_from_civil(int y, int m, int d) {
    // Counts years from March so the leap day falls at the end of a year; for 1970-01-01 the steps
    // give era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Floors the division for negative years, so that yoe stays within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = static_cast<int>(y - era * 400);
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + doe - 719'468;
}

}  // namespace

std::int64_t release_seconds(const ChromeRelease& release) {
    return days_from_civil(release.year, release.month, release.day) * kDay;
}

int newest_chrome_at(std::int64_t unix_seconds) {
    int newest = std::begin(kChromeStableDates)->major;
    // Relies on the table being in date order: the last row whose day has begun wins.
    for (const ChromeRelease& release : kChromeStableDates) {
        if (unix_seconds >= release_seconds(release)) newest = release.major;
    }
    const ChromeRelease& last = *std::prev(std::end(kChromeStableDates));
    const std::int64_t since_last = unix_seconds - release_seconds(last);
    // Past the last row, one major per 14 days: 28 days after 153's day gives 155. At exactly that
    // day `since_last` is 0 and the loop's 153 stands.
    if (since_last > 0) newest = last.major + static_cast<int>(since_last / (kChromeCadenceDaysAfterTable * kDay));
    return newest;
}

int chrome_major_at(std::int64_t unix_seconds) {
    // The clamp keeps a date before the table's first row from going below 133.
    return std::max(std::begin(kChromeStableDates)->major, newest_chrome_at(unix_seconds) - kReleasesBehindNewest);
}

int newest_firefox_at(std::int64_t unix_seconds) {
    // Counts from the first Chrome row's day, the same day the header gives for Firefox 135;
    // earlier dates stay at 135.
    const std::int64_t since = unix_seconds - release_seconds(*std::begin(kChromeStableDates));
    return since <= 0 ? kKnownFirefoxMajor : kKnownFirefoxMajor + static_cast<int>(since / (kFirefoxCadenceDays * kDay));
}

std::string chrome_user_agent(int major) {
    return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" +
           std::to_string(major) + ".0.0.0 Safari/537.36";
}

std::string edge_user_agent(int major) {
    return chrome_user_agent(major) + " Edg/" + std::to_string(major) + ".0.0.0";
}

std::string linux_chrome_user_agent(int major) {
    return "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" + std::to_string(major) +
           ".0.0.0 Safari/537.36";
}

std::string linux_firefox_user_agent(int major) {
    const std::string version = std::to_string(major) + ".0";
    return "Mozilla/5.0 (X11; Linux x86_64; rv:" + version + ") Gecko/20100101 Firefox/" + version;
}

std::string user_agent_of(const InstalledBrowser& browser) {
    switch (browser.kind) {
        case BrowserKind::windows_edge: return edge_user_agent(browser.major);
        case BrowserKind::windows_chrome: return chrome_user_agent(browser.major);
        case BrowserKind::linux_chrome: return linux_chrome_user_agent(browser.major);
        case BrowserKind::linux_firefox: return linux_firefox_user_agent(browser.major);
    }
    // Reached only for a kind outside the four listed.
    return chrome_user_agent(browser.major);
}

int releases_behind(const InstalledBrowser& browser, std::int64_t unix_seconds) {
    const int newest =
        browser.kind == BrowserKind::linux_firefox ? newest_firefox_at(unix_seconds) : newest_chrome_at(unix_seconds);
    return newest - browser.major;
}

std::vector<std::string> identities_for_run(const std::optional<std::string>& given,
                                            const std::vector<InstalledBrowser>& installed, std::int64_t unix_now) {
    std::string first;
    if (given && !given->empty()) {
        first = *given;
    } else {
        // The installed browser least behind; one whose updates stopped would be refused, and
        // the Chrome of the date is spoken as instead.
        const InstalledBrowser* best = nullptr;
        for (const InstalledBrowser& browser : installed) {
            const int behind = releases_behind(browser, unix_now);
            // A browser more than four releases behind is never chosen, however few are installed.
            if (behind > kInstalledBehindAtMost) continue;
            // The strict `<` keeps the first listed of equally fresh browsers.
            if (best == nullptr || behind < releases_behind(*best, unix_now)) best = &browser;
        }
        first = best ? user_agent_of(*best) : chrome_user_agent(chrome_major_at(unix_now));
    }
    std::vector<std::string> identities;
    for (const Identity identity : kIdentityOrder) {
        std::string agent = identity == Identity::run_browser ? first : std::string(kBareUserAgent);
        // Identities already listed are skipped, so a given agent equal to the bare one yields a
        // single entry.
        if (std::find(identities.begin(), identities.end(), agent) == identities.end()) identities.push_back(agent);
    }
    return identities;
}

std::optional<int> major_of_version(const std::string& version) {
    int major = 0;
    std::size_t i = 0;
    // At most six digits are read, which keeps `major` within an int.
    for (; i < version.size() && i < 6 && version[i] >= '0' && version[i] <= '9'; ++i) major = major * 10 + (version[i] - '0');
    // The digits must end the text or be followed by a dot: "131" and "131.0" give 131, while
    // "131a" and "esr" give nullopt.
    if (i == 0 || (i < version.size() && version[i] != '.')) return std::nullopt;
    return major;
}

std::optional<int> major_in_version_output(const std::string& output) {
    // A word is started only within the first 4096 characters.
    for (std::size_t at = 0; at < output.size() && at < 4096;) {
        const std::size_t start = output.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos) break;
        std::size_t end = output.find_first_of(" \t\r\n", start);
        if (end == std::string::npos) end = output.size();
        const std::string word = output.substr(start, end - start);
        // Only words with a dot are tried, so "Chromium" is passed over and "128.5.0esr" gives
        // 128.
        if (word.find('.') != std::string::npos) {
            if (auto major = major_of_version(word)) return major;
        }
        at = end;
    }
    return std::nullopt;
}

std::optional<int> major_in_application_ini(const std::string& text) {
    bool in_app = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty() && line.front() == '[') in_app = line == "[App]";
        // Returns at the first Version= line of [App], even when its value does not parse;
        // Version= lines in other sections are ignored.
        if (in_app && line.rfind("Version=", 0) == 0) return major_of_version(line.substr(8));
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace tarnivex
