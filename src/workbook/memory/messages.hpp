#pragma once
// The words only the in-memory host says: it serves the tests and the demo, never a user's
// workbook (Calc and Excel say the same things in their own words, in workbook/messages.hpp),
// so the guide need not explain them; they hold to the same style all the same.
namespace tarnivex::messages {

inline constexpr const char* kCellOutOfSheet = "シートの範囲の外のセル（行 {}、列 {}）を使おうとしました。ブックの内容を確かめてください。";
inline constexpr const char* kNoSheets = "ブックにシートがありません。「Velmora.xlsm」を開いてから、もう一度実行してください。";
inline constexpr const char* kNoActiveWorkbook = "開いているブックがありません。「Velmora.xlsm」を開いて前面に出してから、もう一度実行してください。";

}  // namespace tarnivex::messages
