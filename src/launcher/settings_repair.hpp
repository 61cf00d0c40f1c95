#pragma once
// What a start did with the note of a run that ended in the middle of a refresh: the lines
// the closing 確認 box adds after a blank line.
#include <optional>
#include <string>

#include "updaters/keep_settings.hpp"

namespace tarnivex {

// What was put back, then what could not be and how the user puts it back (the host's own
// sentences); empty when the start found nothing to repair.
std::string told_repair(const std::optional<SettingsRepair>& repair);

// The closing box's text with those lines after a blank line; `text` alone when there are none.
std::string with_repair_told(const std::string& text, const std::string& told);

}  // namespace tarnivex
