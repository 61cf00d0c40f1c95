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
// The description a second run gets while one is refreshing the same workbook (a second
// click on the button): it would write the same rows at the same time.
inline constexpr const char* kAlreadyRunning =
    "Tarnivex is already running: wait for its closing message, then run again";
inline constexpr const char* kNotActive =
    "「Velmora.xlsm」がアクティブになっていません！\n"
    "株価を更新する場合は「Velmora.xlsm」をアクティブにして\n"
    "「Tarnivex.exe」ファイルを起動し、表示されたラジオボタンの\n"
    "ウインドウで更新したいシートを選択して「実行」ボタンを押してください。";

}  // namespace tarnivex::messages
