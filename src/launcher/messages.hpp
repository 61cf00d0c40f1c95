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
    "「終了しました」のメッセージを閉じてから、もう一度実行してください。";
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

// The closing 確認 box: "終了しました", then, only when a refresh was not complete, what it
// did (launcher/closing_box.cpp puts the lines together). Each reason is said once.
struct TroubleText {
    const char* because;  // "…ため" follows
    const char* advice;   // the one thing to do
};
inline constexpr TroubleText kTooManyRequests{
    "Yahoo Finance から問い合わせが多すぎると断られた", "30 分から 1 時間ほど待ってから、もう一度実行してください。"};
inline constexpr TroubleText kNoConnection{
    "Yahoo Finance と通信できなかった", "インターネット接続を確かめてから、もう一度実行してください。"};
inline constexpr TroubleText kServiceRefused{
    "Yahoo Finance が問い合わせを受け付けなかった", "時間をおいてから、もう一度実行してください。"};
inline constexpr TroubleText kServiceUnreadable{
    "Yahoo Finance の応答を読み取れなかった", "時間をおいてから、もう一度実行してください。"};
inline constexpr TroubleText kNearlyAllNotFound{
    "Yahoo Finance がほぼすべてのティッカーに「見つからない」と答えた（Yahoo Finance 側の障害とみられます）",
    "時間をおいてから、もう一度実行してください。"};
// {} is the reason, then the sheets, each in 「」.
inline constexpr const char* kSheetsKept = "{}ため、次のシートでは前の株価をそのまま残しています: {}";
// {} are up to ten tickers, then (when more) the count of the others.
inline constexpr const char* kTickersKept = "前の株価のままの銘柄: {}";
inline constexpr const char* kTickersUnknown = "見つからず空欄にした銘柄: {}";
inline constexpr const char* kTickersWithoutPrice = "株価が届かず空欄にした銘柄: {}";
inline constexpr const char* kTickersMore = "（ほか {} 銘柄）";
// A confirmed unknown, named each time: {} are its tickers.
inline constexpr const char* kNotFoundTickers = "{} は Yahoo Finance に見つかりませんでした。ティッカーを確かめてください。";
// The day's history: {} the history sheet, then the trading day as 7/14.
inline constexpr const char* kDayRecorded = "{}: {} の行を記録しました";
// {} the history sheet, the reason, the day, then the retry line.
inline constexpr const char* kDayNotRecorded = "{}: {}ため、{} の行は記録していません。{}";
inline constexpr const char* kDayNotRecordedPlain = "{}: {} の行は記録していません。{}";
inline constexpr const char* kBecauseQuotesMissing = "株価がそろわなかった";
inline constexpr const char* kBecauseRateFailed = "ドル円レートを取得できなかった";
inline constexpr const char* kBecauseNoReading = "株価を問い合わせる前に止まった";
inline constexpr const char* kBecauseMarketOpen = "米国市場の取引時間中に問い合わせた";
inline constexpr const char* kRetryUntil = "{} までにもう一度実行すると記録されます";
inline constexpr const char* kRetryUntilMonday = "月曜の {} までにもう一度実行すると記録されます";
inline constexpr const char* kRetryFrom = "{} を過ぎてから実行すると記録されます";
inline constexpr const char* kTimeOver = "今日の記録時間は過ぎました";
// The エラー box before the 確認 box when a sheet got not one quote: {} is the reason, then
// the sheets, each in 「」; the advice follows on a line of its own.
inline constexpr const char* kOutage = "{}ため、次のシートの株価を更新できませんでした（表示中の株価はそのまま残しています）: {}";

// A unit of the run found another workbook active than the one the run began with (the
// user clicked another window during an update-all): it stopped before touching it.
// {} is the file name of the workbook the run began with (Velmora.ods); both full paths,
// decoded, follow as the detail.
inline constexpr const char* kAnotherWorkbookActive =
    "更新中に別のブックがアクティブになったため、更新を途中で止めました。「{}」をアクティブにしたまま、"
    "もう一度実行してください。更新中はほかのウインドウをクリックしないでください。";

// A start that found the note of a run that ended in the middle of a refresh (a sign-out,
// an end task) with settings of the application still off: told in the closing 確認 box,
// after a blank line. {} names the settings put back (or still off), joined by 「と」.
inline constexpr const char* kSettingsRepaired =
    "前回の株価の更新が途中で終わったため止まったままだった{}を、元に戻しました。";
inline constexpr const char* kSettingsNotRepaired =
    "前回の株価の更新が途中で終わったため止まったままの設定を、元に戻せませんでした。次のとおり戻してください。";
inline constexpr const char* kSettingCalculation = "計算の設定";
inline constexpr const char* kSettingEvents = "イベントの設定";
inline constexpr const char* kSettingsJoin = "と";

}  // namespace tarnivex::messages
