#pragma once
// The words the snapshot gate raises, exactly as the user sees them. They sit below the
// history that raises them and the launcher that shows the program's other words.
namespace tarnivex::messages {

inline constexpr const char* kUnsupportedSheet = "未対応のシート名です: ";

}  // namespace tarnivex::messages
