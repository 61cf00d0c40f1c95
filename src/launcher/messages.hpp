#pragma once
// The program's own words to the user, exactly as it shows them (the snapshot gate's own
// are in clock/messages.hpp).

namespace tarnivex::messages {

inline constexpr const char* kConfirmTitle = "確認";
inline constexpr const char* kFinished = "終了しました";
inline constexpr const char* kRateUnavailable = "ドル円レートが取得できません！";
inline constexpr const char* kErrorTitle = "エラー";
inline constexpr const char* kErrorDuringWork = "処理中にエラーが発生しました:";
inline constexpr const char* kFatalTitle = "Tarnivex";
inline constexpr const char* kNotActive =
    "「Velmora.xlsm」がアクティブになっていません！\n"
    "株価を更新する場合は「Velmora.xlsm」をアクティブにして\n"
    "「Tarnivex.exe」ファイルを起動し、表示されたラジオボタンの\n"
    "ウインドウで更新したいシートを選択して「実行」ボタンを押してください。";

}  // namespace tarnivex::messages
