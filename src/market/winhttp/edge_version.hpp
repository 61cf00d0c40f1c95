#pragma once
// The major version of the Microsoft Edge installed on this machine, so the market client can
// speak as a real, current browser of this very machine.
#include <optional>

namespace tarnivex::winhttp {

// From Edge's update registration (the machine's, then the user's), else its browser beacon;
// nullopt when no Edge is registered or the version cannot be read.
std::optional<int> installed_edge_major();

}  // namespace tarnivex::winhttp
