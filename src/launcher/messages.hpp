#pragma once
// The program's own words to the user, exactly as it shows them (the snapshot gate's own
// are in clock/messages.hpp).

#include <cstddef>
#include <string>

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

// The closing box's second line after "終了しました" when the service or the network withheld
// some quotes: those rows are blank, the others refreshed.
inline std::string missed_tickers(std::size_t count, const std::string& first_reason) {
    return std::to_string(count) +
           "銘柄の株価を取得できず、空欄になりました。しばらく待ってからもう一度実行してください。最初の理由: " +
           first_reason;
}
// The closing box of a run in which a sheet got not one quote (no connection, every request
// refused): its prices are the earlier ones, kept; one line per such sheet follows.
inline constexpr const char* kPricesKept =
    "株価を取得できなかったため、次のシートの株価は更新していません（表示中の株価はそのまま残しています）。"
    "インターネット接続を確かめ、しばらく待ってからもう一度実行してください。";
inline std::string kept_sheet(const std::string& sheet, const std::string& reason) {
    return "「" + sheet + "」: " + reason;
}

// A unit of the run found another workbook active than the one the run began with (the
// user clicked another window during an update-all): it stopped before touching it.
inline std::string another_workbook_active(const std::string& checked, const std::string& found) {
    return "更新中に別のブックがアクティブになったため、更新を途中で止めました。「" + checked +
           "」をアクティブにしたまま、もう一度実行してください。更新中はほかのウインドウをクリックしないでください。"
           "(更新していたブック: " + checked + "、アクティブになったブック: " + found + ")";
}

}  // namespace tarnivex::messages
