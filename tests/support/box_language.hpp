#pragma once
// What a person reads in a box is Japanese: every line of a box's text before its
// technical detail (which begins at "詳細: " and runs to the end) holds no English sentence.
// An English sentence is three or more Latin words in a row ("cannot be refreshed"); names
// and terms ("Yahoo Finance", "unopkg add", "HTTP 429") stay under that. Header-only, so the
// end-to-end suite on Linux and the Windows suite under Wine share it.
#include <regex>
#include <string>

#include "common/messages.hpp"

namespace tarnivex::testing {


// The first English sentence outside the detail, or "" when there is none.
inline std::string english_outside_detail(const std::string& text) {
    const std::string before = text.substr(0, text.find(messages::kDetail));
    static const std::regex sentence("[A-Za-z][A-Za-z']*(?:[ ,;:]+[A-Za-z][A-Za-z']*){2,}");
    std::smatch found;
    if (std::regex_search(before, found, sentence)) return found.str();
    return {};
}

}  // namespace tarnivex::testing
