#pragma once
// The core speaks UTF-8; Win32 and COM speak UTF-16. The Windows backends convert at
// their edges with these, and nowhere else.
#include <string>
#include <string_view>

namespace tarnivex::win {

// Invalid UTF-8 bytes become U+FFFD rather than failing: a description cut or received
// badly must still be shown in its window, not stop the run.
std::wstring to_utf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD rather than failing: what Windows hands back is shown
// or stored, never refused.
std::string to_utf8(std::wstring_view utf16);

}  // namespace tarnivex::win
