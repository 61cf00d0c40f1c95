#include "market/browser_identity.hpp"

#include <algorithm>

namespace tarnivex {

namespace {
constexpr int kEdgeBehindAtMost = 6;  // releases, about half a year
}  // namespace

int chrome_major_at(std::int64_t unix_seconds) {
    if (unix_seconds <= kKnownChromeRelease) return kKnownChromeMajor;
    const std::int64_t days = (unix_seconds - kKnownChromeRelease) / 86'400;
    const std::int64_t releases = days / kChromeCadenceDays - days / 365 - 1;
    return releases <= 0 ? kKnownChromeMajor : kKnownChromeMajor + static_cast<int>(releases);
}

std::string chrome_user_agent(int major) {
    return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" +
           std::to_string(major) + ".0.0.0 Safari/537.36";
}

std::string edge_user_agent(int major) {
    return chrome_user_agent(major) + " Edg/" + std::to_string(major) + ".0.0.0";
}

std::vector<std::string> identities_for_run(const std::optional<std::string>& given,
                                            std::optional<int> installed_edge_major, std::int64_t unix_now) {
    std::string first;
    if (given && !given->empty()) {
        first = *given;
    } else if (installed_edge_major && *installed_edge_major >= chrome_major_at(unix_now) - kEdgeBehindAtMost) {
        // An Edge left far behind (its updates stopped) would be refused: the date's Chrome then.
        first = edge_user_agent(*installed_edge_major);
    } else {
        first = chrome_user_agent(chrome_major_at(unix_now));
    }
    std::vector<std::string> identities;
    for (const Identity identity : kIdentityOrder) {
        std::string agent = identity == Identity::run_browser ? first : std::string(kBareUserAgent);
        if (std::find(identities.begin(), identities.end(), agent) == identities.end()) identities.push_back(agent);
    }
    return identities;
}

std::optional<int> major_of_version(const std::string& version) {
    int major = 0;
    std::size_t i = 0;
    for (; i < version.size() && i < 6 && version[i] >= '0' && version[i] <= '9'; ++i) major = major * 10 + (version[i] - '0');
    if (i == 0 || (i < version.size() && version[i] != '.')) return std::nullopt;
    return major;
}

}  // namespace tarnivex
