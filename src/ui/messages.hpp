#pragma once
// The user-interface layer's words when a window cannot be shown (the windows' own texts
// and measures are in ui/layout.hpp), as Japanese sentences; the system's text follows as
// the detail (common/described.hpp).
namespace tarnivex::messages {

inline constexpr const char* kNoDisplay =
    "画面（ディスプレイ）が見つからないため、ウインドウを表示できません。デスクトップの中から起動してください。";
inline constexpr const char* kWindowFailed =
    "ウインドウを作れませんでした。ほかのプログラムを閉じてから、もう一度実行してください。";

// What Windows shows for the program when the user signs out or shuts down while a
// refresh runs; the refresh then puts Excel's settings back and ends.
inline constexpr const char* kShutdownReason = "株価を更新中です";

}  // namespace tarnivex::messages
