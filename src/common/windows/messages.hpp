#pragma once
// The words of the Windows layer every Windows backend shares (COM, texts for Windows), as
// Japanese sentences; the system's text and code follow as the detail (common/described.hpp).
namespace tarnivex::messages {

inline constexpr const char* kComUnavailable =
    "Windows の COM（Excel とやりとりする仕組み）を使えませんでした。パソコンを再起動してから、もう一度実行してください。";
inline constexpr const char* kOutOfMemory = "メモリが足りません。ほかのプログラムを閉じてから、もう一度実行してください。";
inline constexpr const char* kTextTooLongForWindows =
    "Windows に渡すには長すぎる文字列がありました。セルの内容を確かめてください。";

}  // namespace tarnivex::messages
