#pragma once
// The launcher's words to the user, exactly as it shows them (the snapshot gate's own are
// in clock/messages.hpp). The titles and the texts the workbook's rules give stay as given;
// the descriptions are Japanese sentences, the detail after them (common/described.hpp).

#include "common/failure_kind.hpp"
#include "history/messages.hpp"  // the reasons a day is not recorded, with the rules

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

// Each kind of failure of the market data, its reason (what happened, one sentence) and its one
// next step. The rate box, the エラー boxes and the 確認 box all take a failure's words from here by
// its kind, never from its text. Where the cause can be this computer (its clock, its network,
// software inspecting the connection), the step is about the computer, the commonest cause first.
// A failure of another kind (the program's, the host's, a ticker cell) keeps its own sentence.
struct FailureText {
    FailureKind kind;
    const char* reason;  // a sentence ending in "。"
    const char* advice;  // the one thing to do, a sentence ending in "。"
};
inline constexpr FailureText kFailureTexts[] = {
    {FailureKind::too_many_requests, "Yahoo Finance から問い合わせが多すぎると断られました。",
     "30 分から 1 時間ほど待ってから、もう一度実行してください。"},
    {FailureKind::no_connection, "Yahoo Finance と通信できませんでした。",
     "このパソコンがインターネットにつながっているか確かめてから、もう一度実行してください。"},
    {FailureKind::name_not_resolved, "Yahoo Finance のサーバーが見つかりませんでした。",
     "このパソコンがインターネットにつながっているか確かめてください。つながっているときは、広告ブロッカーや"
     "セキュリティソフトが Yahoo Finance のサーバーへの接続を止めていないか確かめてから、もう一度実行してください。"},
    {FailureKind::certificate, "Yahoo Finance との暗号化通信の証明書を確かめられませんでした。",
     "ウイルス対策ソフトやプロキシが通信を検査しているときは、その検査の対象から Yahoo Finance を外してから、"
     "もう一度実行してください。"},
    {FailureKind::clock_wrong, "このパソコンの日付と時刻がずれているため、Yahoo Finance との暗号化通信を確かめられませんでした。",
     "パソコンの日付と時刻を正しく合わせてから、もう一度実行してください。"},
    {FailureKind::identity_refused, "Yahoo Finance がこのプログラムのブラウザーの名乗りを受け付けませんでした。",
     "30 分から 1 時間ほど待ってから実行し、続くときは使い方ガイドの「Yahoo Finance に断られ続けるとき」のとおり、"
     "ブラウザーの名乗りを設定してください。"},
    {FailureKind::consent, "Yahoo Finance が同意のページへ案内したため、株価を取得できませんでした。",
     "VPN などで海外を経由して接続しているときは、それを切ってから、もう一度実行してください。"},
    {FailureKind::session_refused, "Yahoo Finance が接続の確認（cookie と crumb）を受け付けませんでした。",
     "30 分から 1 時間ほど待ってから、もう一度実行してください。"},
    {FailureKind::server_error, "Yahoo Finance がエラーを返しました。",
     "30 分から 1 時間ほど待ってからもう一度実行し、続くときは使い方ガイドの「連絡先と新しい版」で新しい版の "
     "Tarnivex があるか確かめてください。"},
    {FailureKind::unreadable, "Yahoo Finance の答えを読み取れませんでした。",
     "30 分から 1 時間ほど待ってから、もう一度実行してください。"},
    // Said for a sheet where "not found" came for most tickers: the service failing, not them.
    {FailureKind::not_found, "Yahoo Finance がほとんどのティッカーに「見つからない」と答えました（Yahoo Finance 側の障害とみられます）。",
     "30 分から 1 時間ほど待ってから、もう一度実行してください。"},
    // A kept row whose failure the client gave no kind of its own.
    {FailureKind::other, "Yahoo Finance から株価を取得できませんでした。",
     "30 分から 1 時間ほど待ってから、もう一度実行してください。"},
    {FailureKind::no_price, "Yahoo Finance が株価を返しませんでした。",
     "ティッカーが正しいか、上場廃止になっていないか確かめてください。"},
};

// The closing boxes (launcher/closing_box.cpp puts the lines together). Each line is a
// sentence; a reason and its advice are said once in the run's boxes, a ticker once, under
// what its row became. {} of a list of sheets is each sheet in 「」, of tickers up to ten
// tickers, then (when more) the count of the others.
inline constexpr const char* kTickersMore = "（ほか {} 銘柄）";
// The エラー box: the sheets that got not one quote (the reason before, the advice after).
inline constexpr const char* kSheetsNotRefreshed = "{}シートの株価は更新していません（表示中の株価をそのまま残しています）。";
// The 確認 box: sheets where some rows kept what they showed, then those rows' tickers.
inline constexpr const char* kSomeRowsKept = "{}シートの一部の行は、前の株価のままです。";
inline constexpr const char* kTickersKept = "前の株価のまま残した銘柄: {}。";
// Rows whose quote failed and whose price cell showed nothing before: blank as they were.
inline constexpr const char* kTickersStillBlank = "株価を取得できず、株価の欄が空欄のままの銘柄: {}。";
inline constexpr const char* kTickersUnknown =
    "Yahoo Finance に見つからず、株価の欄を空欄にした銘柄: {}。シートのティッカーを確かめてください。";
// {} the tickers, then the no-price advice (FailureKind::no_price).
inline constexpr const char* kTickersWithoutPrice = "Yahoo Finance が株価を返さず、株価の欄を空欄にした銘柄: {}。{}";
// Rows priced whose record lacked some field: {} each ticker with its fields, KO（配当利回り）.
inline constexpr const char* kFieldsKept = "一部の値が届かず、その欄を前の値のまま残した銘柄: {}。次の更新で取り込みます。";
inline constexpr const char* kFieldPrice = "株価";
inline constexpr const char* kFieldYield = "配当利回り";
inline constexpr const char* kFieldHigh = "52 週高値";
inline constexpr const char* kFieldLow = "52 週安値";
inline constexpr const char* kFieldSector = "セクター";
// A failure stopped the refresh chosen in the dialog (its エラー box said why): {} the sheets
// it did not finish (the one it stopped on, and those after it), then the history sheets of
// those that got no day.
inline constexpr const char* kStoppedSheets = "更新が途中で止まったため、{}シートの更新は終わっていません。";
inline constexpr const char* kStoppedNotRecorded = "{}シートには、この実行では何も記録していません。";
// The day's history: {} the history sheets, each in 「」, then the trading day as 7/14.
inline constexpr const char* kDayRecorded = "{}シートに {} の行を記録しました。";
// {} the history sheets, the reason ("…ため"), the day, then the line saying when to retry.
inline constexpr const char* kDayNotRecorded = "{}シートには、{}ため、{} の行を記録していません。{}";
// The box says this once when the machine's clock is not on Japan time: every time it shows
// is Japan time.
inline constexpr const char* kTimesAreJapanTime = "この実行の時刻は、すべて日本時間で判断し、表示しています。";
// Held stocks a history has no row for: {} the history sheets, then the tickers, each with its
// reason in （）.
inline constexpr const char* kLeftOut = "{}シートには、次の保有銘柄の行を記録していません: {}。";
inline constexpr const char* kLeftOutNoPrice = "株価が空欄のため";
inline constexpr const char* kLeftOutNotANumber = "{} が数値でないため";
// {} the time, as 22:30.
inline constexpr const char* kRetryUntil = "{} までにもう一度実行すると記録されます。";
inline constexpr const char* kRetryUntilMonday = "月曜の {} までにもう一度実行すると記録されます。";
inline constexpr const char* kRetryFrom = "{} を過ぎてから実行すると記録されます。";
// A copy of a sheet refreshed ("保有株管理 (2)"): {} its name. Only the workbook's own two
// sheets have a history.
inline constexpr const char* kCopyNotRecorded =
    "「{}」シートの株価は更新しましたが、このシートの分は履歴に記録していません。履歴に記録するときは、"
    "「保有株管理」シートか「損益管理」シートを表示してから、もう一度実行してください。";
// The refresh stopped before it asked a price: no day was decided. {} the history sheets.
inline constexpr const char* kNoReadingNotRecorded = "{}シートには、株価を問い合わせる前に止まったため、記録していません。";
// The day's time to record is over (the US market opened again): the row is lost for good.
// {} the history sheets, the day, the time the window ended, then the next window's start.
inline constexpr const char* kDayMissed =
    "{}シートの {} の行は、記録できる時間（{} まで）を過ぎていたため、記録していません。次の行は、明日の {} を"
    "過ぎてから実行すると記録されます。";
inline constexpr const char* kDayMissedIncomplete =
    "{}シートの {} の行は、株価がそろわないまま記録できる時間（{} まで）を過ぎたため、記録していません。次の行は、"
    "明日の {} を過ぎてから実行すると記録されます。";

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
