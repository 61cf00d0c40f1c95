#pragma once
// The browsers installed on this machine (Microsoft Edge, Google Chrome) and their major
// versions, so the market client can speak as a real, current browser of this very machine.
#include <optional>
#include <vector>

#include "market/browser_identity.hpp"

namespace tarnivex::winhttp {

// From Edge's update registration (the machine's, then the user's), else its browser beacon;
// nullopt when no Edge is registered or the version cannot be read.
std::optional<int> installed_edge_major();
// The same for Google Chrome (its own update registration, then its beacon).
std::optional<int> installed_chrome_major();
// Edge, then Chrome, those whose version could be read.
std::vector<InstalledBrowser> installed_browsers();

}  // namespace tarnivex::winhttp
