#pragma once
// The programs' own words to the user (both platforms), as Japanese sentences; the
// system's text follows as the detail (common/described.hpp). The second run's refusal is
// the launcher's (launcher/messages.hpp), shown by the programs as an information box.
namespace tarnivex::messages {

inline constexpr const char* kRunLockFailed =
    "同時に 2 つ動かないようにするための印を作れませんでした。もう一度実行してください。";
inline constexpr const char* kLocalTimeUnreadable =
    "パソコンの時計 (現地時刻) を読めませんでした。時計とタイムゾーンの設定を確かめてください。";

}  // namespace tarnivex::messages
