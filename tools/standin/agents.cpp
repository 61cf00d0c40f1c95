/*
 * Decides from a User-Agent string, compared in lower case, whether it looks like a current
 * desktop browser. The text must start with "mozilla/5.0 (", contain none of a list of tool, bot
 * and phone tokens, name a Windows, Mac or X11 platform, and carry a Chrome or Firefox major
 * version of at least kOldestCurrentBrowser.
 */
#include "agents.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace standin {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The major version after "Name/" (e.g. 156 in "Chrome/156.0.0.0"), or -1.
int major_after(const std::string& agent, const std::string& name) {
    // Only the first occurrence is read; digits stop accumulating once major reaches 100000, so a
    // long run of digits cannot overflow the int.
    const std::size_t at = agent.find(name + "/");
    if (at == std::string::npos) return -1;
    int major = 0;
    std::size_t i = at + name.size() + 1;
    if (i >= agent.size() || !std::isdigit(static_cast<unsigned char>(agent[i]))) return -1;
    for (; i < agent.size() && std::isdigit(static_cast<unsigned char>(agent[i])) && major < 100000; ++i) {
        major = major * 10 + (agent[i] - '0');
    }
    return major;
}

}  // namespace

bool is_current_desktop_browser(std::string_view user_agent) {
    const std::string agent = lower(user_agent);
    // rfind from position 0 tests only for a prefix.
    if (agent.rfind("mozilla/5.0 (", 0) != 0) return false;
    static const char* const kNotABrowser[] = {"compatible", "bot", "spider", "crawl", "curl", "wget", "python",
                                               "java/", "go-http", "okhttp", "headless", "mobile", "android",
                                               "iphone", "ipad", "tarnivex"};
    if (std::any_of(std::begin(kNotABrowser), std::end(kNotABrowser),
                    [&](const char* token) { return agent.find(token) != std::string::npos; })) {
        return false;
    }
    const bool desktop = agent.find("windows nt") != std::string::npos ||
                         agent.find("macintosh") != std::string::npos || agent.find("x11") != std::string::npos;
    const int chrome = major_after(agent, "chrome");
    const int firefox = major_after(agent, "firefox");
    // A missing name gives -1, so either version alone can pass; e.g. chrome/129 with no firefox
    // gives max(129, -1) = 129, refused.
    return desktop && std::max(chrome, firefox) >= kOldestCurrentBrowser;
}

}  // namespace standin
