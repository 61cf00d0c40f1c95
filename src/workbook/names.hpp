#pragma once
// What the program relies on in the workbook "Velmora.xlsm": its sheets and macros,
// found by their exact Japanese names.
namespace tarnivex::names {

inline constexpr const char* kTradeHistorySheet = "取引履歴";  // must be the first sheet
inline constexpr const char* kHoldingsSheet = "保有株管理";
inline constexpr const char* kProfitLossSheet = "損益管理";
inline constexpr const char* kBuyWatchSheet = "買いウォッチ";
inline constexpr const char* kSellWatchSheet = "売りウォッチ";
inline constexpr const char* kTickerListName = "ティッカー一覧";  // a MY_NAME value only
inline constexpr const char* kAssetHistorySheet = "資産推移";
inline constexpr const char* kStockHistorySheet = "個別株推移";
// Every sheet name above: the sheets that are the workbook's own, whatever else it holds.
inline constexpr const char* kContractSheets[] = {kTradeHistorySheet, kHoldingsSheet,    kProfitLossSheet,
                                                  kBuyWatchSheet,     kSellWatchSheet,   kTickerListName,
                                                  kAssetHistorySheet, kStockHistorySheet};

inline constexpr const char* kHoldingsFilterOff = "vq保有株管理フィルタ解除";
inline constexpr const char* kHoldingsAutoCalcOff = "vq保有株管理自動計算解除";
inline constexpr const char* kHoldingsSortBefore = "vq保有株管理ソート2";
inline constexpr const char* kHoldingsSortAfter = "vq保有株管理ソート";
inline constexpr const char* kProfitLossFilterOff = "vq損益管理フィルタ解除";
inline constexpr const char* kProfitLossAutoCalcOff = "vq損益管理自動計算解除";
inline constexpr const char* kProfitLossSortBefore = "vq損益管理ソート2";
inline constexpr const char* kProfitLossSortAfter = "vq損益管理ソート";
inline constexpr const char* kBuyEventsStop = "vq買いイベント停止";
inline constexpr const char* kBuyEventsResume = "vq買いイベント再開";
inline constexpr const char* kSellEventsStop = "vq売りイベント停止";
inline constexpr const char* kSellEventsResume = "vq売りイベント再開";
inline constexpr const char* kStockHistoryMacro = "vq個別株";  // takes one date-time

}  // namespace tarnivex::names
