#pragma once
// The launcher's words to the user, exactly as it shows them (the snapshot gate's own are
// in clock/messages.hpp). The titles and the texts the workbook's rules give stay as given;
// the descriptions are Japanese sentences, the detail after them (common/described.hpp).

namespace tarnivex::messages {

inline constexpr const char* kConfirmTitle = "確認";
inline constexpr const char* kFinished = "終了しました";
inline constexpr const char* kRateUnavailable = "ドル円レートが取得できません！";
inline constexpr const char* kErrorTitle = "エラー";
inline constexpr const char* kErrorDuringWork = "処理中にエラーが発生しました:";
// The fatal box's title; the program adds its version ("Tarnivex 0.1.0").
inline constexpr const char* kFatalTitle = "Tarnivex";
// The information box a second run shows while one is refreshing the same workbook (a
// second click on the button): it would write the same rows at the same time. Nothing is
// wrong, so it is told, not scolded.
inline constexpr const char* kAlreadyRunning =
    "株価の更新はすでに実行中です。今回のクリックでは何もしていません。別のシートを更新したいときは、"
    "「終了しました」と表示されてから、もう一度実行してください。";
inline constexpr const char* kNotActive =
    "「Velmora.xlsm」がアクティブになっていません！\n"
    "株価を更新する場合は「Velmora.xlsm」をアクティブにして\n"
    "「Tarnivex.exe」ファイルを起動し、表示されたラジオボタンの\n"
    "ウインドウで更新したいシートを選択して「実行」ボタンを押してください。";
// The same box on Linux, where the refresh is started from Calc's menu, not from an exe.
inline constexpr const char* kNotActiveLinux =
    "「Velmora.xlsm」がアクティブになっていません！\n"
    "株価を更新する場合は「Velmora.xlsm」をアクティブにして\n"
    "Calc の「株価更新」メニューから更新したいシートを選んでください。";
inline constexpr const char* kWrongActiveSheet =
    "「{}」を更新するように起動されましたが、表示されているのは「{}」シートです。"
    "そのシートを上書きしないように、何も書き込まずに止めました。「{}」シートを表示してから、もう一度実行してください。";
inline constexpr const char* kUnknownChoice = "選択肢 {} はありません。使い方ガイドの「連絡先と新しい版」のとおり、このメッセージを開発者に知らせてください。";
inline constexpr const char* kRateNotANumber =
    "Yahoo Finance から届いたドル円の前日の終値が数値ではありませんでした。30 分から 1 時間ほど待ってから、"
    "もう一度実行してください。";
inline constexpr const char* kRateMissing =
    "Yahoo Finance の答えにドル円の前日の終値がありませんでした。30 分から 1 時間ほど待ってから、もう一度実行してください。";
// The service answered that it has no USDJPY=X: nothing in the workbook can mend that, it
// passes on the service's side.
inline constexpr const char* kRateNotFound =
    "Yahoo Finance がドル円レートを返しませんでした。Yahoo Finance の側の一時的な問題と思われます。"
    "30 分から 1 時間ほど待ってから、もう一度実行してください。";
inline constexpr const char* kUnknownFailure =
    "原因のわからない問題で更新を続けられませんでした。もう一度実行し、同じことが起きたら"
    "使い方ガイドの「連絡先と新しい版」のとおり、このメッセージを開発者に知らせてください。";

// The closing box's second line after "終了しました" when the service or the network withheld
// some quotes: those rows are blank, the others refreshed. {} is the count; the first reason
// follows as the detail.
inline constexpr const char* kMissedTickers =
    "{}銘柄の株価を取得できず、空欄になりました。しばらく待ってからもう一度実行してください。";
inline constexpr const char* kFirstReason = "最初の理由: ";
// The closing box of a run in which a sheet got not one quote (no connection, every request
// refused): its prices are the earlier ones, kept; one line per such sheet follows,
// 「sheet」: and the reason.
inline constexpr const char* kPricesKept =
    "株価を取得できなかったため、次のシートの株価は更新していません（表示中の株価はそのまま残しています）。"
    "インターネット接続を確かめ、しばらく待ってからもう一度実行してください。";
// A unit of the run found another workbook active than the one the run began with (the
// user clicked another window during an update-all): it stopped before touching it.
// {} is the file name of the workbook the run began with (Velmora.ods); both full paths,
// decoded, follow as the detail.
inline constexpr const char* kAnotherWorkbookActive =
    "更新中に別のブックがアクティブになったため、更新を途中で止めました。「{}」をアクティブにしたまま、"
    "もう一度実行してください。更新中はほかのウインドウをクリックしないでください。";

}  // namespace tarnivex::messages
