#pragma once
// Which User-Agents the service takes for a current desktop browser. Since 2025 it answers
// "Too Many Requests" to the rest: no User-Agent, a library's or a bot's own name, a
// "compatible" self-description, a phone, or a browser too old (Chrome 39 and Firefox 117
// were refused, Chrome 133 and 136 were served).
#include <string_view>

namespace standin {

// The oldest Chrome and Firefox major versions still taken for current.
inline constexpr int kOldestCurrentBrowser = 130;

bool is_current_desktop_browser(std::string_view user_agent);

}  // namespace standin
