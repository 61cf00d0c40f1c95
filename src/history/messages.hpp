#pragma once
// The history recorders' words to the user, as Japanese sentences; the rows and cells the
// program was at follow as the detail (common/described.hpp). "{}" is a sheet's name or a cell.
namespace tarnivex::messages {

inline constexpr const char* kHistoryFull =
    "「{}」シートがいっぱいで、記録の行を加えられません。古い行を別のブックに移してから、もう一度実行してください。";
inline constexpr const char* kLastDateNotADate =
    "「{}」シートの最後の行の日付（セル {}）が日付ではありません。そのセルを日付に直してから、もう一度実行してください。";
inline constexpr const char* kTableTooNarrow =
    "「{}」シートの表（B4 から）が V 列まで届いていません。シートの列が消えていないか確かめてください。";

// Why a day was not recorded, the reason of each rule of kRecordRules ("…ため" follows).
inline constexpr const char* kBecauseQuotesMissing = "株価がそろわなかった";
inline constexpr const char* kBecauseRateFailed = "ドル円レートを取得できなかった";
inline constexpr const char* kBecauseNoReading = "株価を問い合わせる前に止まった";
inline constexpr const char* kBecauseMarketOpen = "米国市場の取引時間中に問い合わせた";
inline constexpr const char* kBecauseRateNotWritten = "表にデータがなく、今回のドル円レートをシートに書き込まなかった";
inline constexpr const char* kBecauseNothingWritten = "記録できる行がなかった";

}  // namespace tarnivex::messages
