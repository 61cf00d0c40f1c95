#pragma once
// The browsers installed on this Linux machine (Chromium, Google Chrome, Firefox) and their
// major versions, so the market client can speak as a real, current browser of this machine.
#include <vector>

#include "market/browser_identity.hpp"

namespace tarnivex {

// Chrome and Chromium by their own `--version` (run from their usual places only, never through
// a shell, and given at most two seconds), Firefox by its installation's application.ini; those
// whose version could be read, in that order.
std::vector<InstalledBrowser> installed_linux_browsers();

}  // namespace tarnivex
