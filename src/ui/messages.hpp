#pragma once
// The user-interface layer's words when a window cannot be shown (the windows' own texts
// and measures are in ui/layout.hpp), as Japanese sentences; the system's text follows as
// the detail (common/described.hpp).
namespace tarnivex::messages {

inline constexpr const char* kNoDisplay =
    "画面（ディスプレイ）が見つからないため、ウインドウを表示できません。デスクトップの中から起動してください。";
inline constexpr const char* kWindowFailed =
    "ウインドウを作れませんでした。ほかのプログラムを閉じてから、もう一度実行してください。";

}  // namespace tarnivex::messages
