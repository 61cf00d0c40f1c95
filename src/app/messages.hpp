#pragma once
// The programs' own words to the user (both platforms), as Japanese sentences; the
// system's text follows as the detail (common/described.hpp). The second run's refusal is
// the launcher's (launcher/messages.hpp), shown by the programs as an information box.
namespace tarnivex::messages {

inline constexpr const char* kRunLockFailed =
    "二重起動を防ぐためのロックを作れませんでした。もう一度実行し、続くときはパソコンを再起動してから実行してください。"
    "再起動しても続くときは、使い方ガイドの「連絡先と新しい版」のとおり知らせてください。";
inline constexpr const char* kLocalTimeUnreadable =
    "パソコンの時計（現地時刻）を読めませんでした。時計とタイム ゾーンの設定を確かめてください。";

}  // namespace tarnivex::messages
