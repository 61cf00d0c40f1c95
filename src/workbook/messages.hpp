#pragma once
// The workbook layer's words to the user (cells, addresses and the three hosts: in memory,
// LibreOffice Calc, Excel), each a Japanese sentence that says what happened and what to
// do; the host's own text follows as the detail (common/described.hpp). "{}" is filled in order.
namespace tarnivex::messages {

// Cells and addresses.
inline constexpr const char* kNotA1 = "セルの番地「{}」を読み取れません。ブックの内容を確かめてください。";
inline constexpr const char* kColumnOutOfRange = "列の番号 {} はシートの範囲の外です。ブックの内容を確かめてください。";
inline constexpr const char* kNotARange = "シートの範囲の外のセルを使おうとしました。ブックの内容を確かめてください。";
inline constexpr const char* kNotANumber = "セル {} が数値ではありません。数値を入れてから、もう一度実行してください。";
// The same, naming the sheet and the cell: 「保有株管理」シートのセル I2.
inline constexpr const char* kNotANumberOnSheet =
    "「{}」シートのセル {} が数値ではありません。数値を入れてから、もう一度実行してください。";
inline constexpr const char* kUnevenBlock = "書き込む表の行の長さがそろっていません。使い方ガイドの「連絡先と新しい版」のとおり、このメッセージを開発者に知らせてください。";

// Any host (the in-memory host's own words are in workbook/memory/messages.hpp).
inline constexpr const char* kNoSheet = "ブックに「{}」という名前のシートがありません。シートの名前を確かめてください。";
inline constexpr const char* kNoMacro = "ブックにマクロ「{}」が見つかりません。「Velmora.xlsm」のマクロが有効になっているか確かめてください。";
// The same on Calc, which runs the workbook's macros without their being enabled: what can be
// wrong there is the macro itself, or its module no longer in VBA mode.
inline constexpr const char* kNoMacroCalc =
    "ブックにマクロ「{}」が見つかりません。ブックのマクロが消されたり名前が変わったりしていないか、"
    "マクロのモジュールが VBA 互換のままか確かめてください。";

// LibreOffice Calc.
inline constexpr const char* kOfficeNotListening =
    "LibreOffice に接続できませんでした。拡張機能 tarnivex.oxt を追加して LibreOffice を起動し直し、"
    "「Velmora.xlsm」を開いてから、もう一度実行してください。";
inline constexpr const char* kOfficeNoSpreadsheet =
    "LibreOffice で前面に出ている文書が表計算のブックではないか、ブックが開かれていません。"
    "「Velmora.xlsm」を開いて前面に出してから、もう一度実行してください。";
inline constexpr const char* kOfficeFailed =
    "LibreOffice の操作に失敗しました。LibreOffice と「Velmora.xlsm」が開いたままか確かめて、もう一度実行してください。";
// A failed refresh could not switch Calc's automatic calculation on again.
inline constexpr const char* kOfficeCalculationLeftManual =
    "LibreOffice の自動計算が切れたままです。[データ] メニューの [計算] で [自動計算] にチェックを入れてください。";
inline constexpr const char* kUnoUnavailable =
    "LibreOffice の部品（UNO）を読み込めませんでした。LibreOffice Calc が入っているか確かめてください。";

// Excel.
inline constexpr const char* kExcelBusy =
    "Excel が操作を受け付けませんでした。セルの入力を終えるか、開いている Excel の画面（ダイアログ）を閉じてから、"
    "もう一度実行してください。";
inline constexpr const char* kExcelNotInstalled =
    "このパソコンに Microsoft Excel が見つかりません。Excel が入っているか確かめてください。";
inline constexpr const char* kExcelNotRunning =
    "起動している Excel が見つかりません。Excel で「Velmora.xlsm」を開いてから、もう一度実行してください。";
inline constexpr const char* kExcelNoWorkbook =
    "Excel でブックが開かれていません。「Velmora.xlsm」を開いて前面に出してから、もう一度実行してください。";
inline constexpr const char* kExcelFailed =
    "Excel の操作に失敗しました。Excel と「Velmora.xlsm」が開いたままか確かめて、もう一度実行してください。";
inline constexpr const char* kExcelOddAnswer =
    "Excel から読み取れない値が返りました。Excel と「Velmora.xlsm」が開いたままか確かめて、もう一度実行してください。";
// The workbook whose button started the program is not the one active in its Excel: the
// run would refresh another workbook than the one the user clicked in. {} are the two
// files' names (Velmora.xlsm); their full paths follow as the detail.
inline constexpr const char* kNotTheClickedWorkbook =
    "ボタンを押したブック「{}」ではなく、ブック「{}」がアクティブになっているため、更新しませんでした。"
    "ボタンを押したブックをアクティブにしてから、もう一度ボタンを押してください。";
// A failed refresh could not put back what the workbook's macros had switched off, even
// after Excel's busy wait: said after the failure, with how the user puts it back. {} is
// the mode to choose: 自動, or データ テーブル以外自動 for a user who keeps that one.
inline constexpr const char* kExcelCalculationLeftManual =
    "Excel の計算方法が「手動」のままです。[数式] タブの [計算方法の設定] で「{}」に戻してください。";
inline constexpr const char* kExcelCalculationAutomatic = "自動";
inline constexpr const char* kExcelCalculationSemiautomatic = "データ テーブル以外自動";
inline constexpr const char* kExcelEventsLeftOff =
    "Excel のイベントが止まったままです（シートの変更などで動くマクロが動きません）。"
    "Excel をいったん閉じて、開き直してください。";
// Excel runs as administrator and the program does not (started from Explorer): Windows
// keeps the one from driving the other, and Excel is not even listed in the object table.
inline constexpr const char* kExcelElevated =
    "Excel が管理者として実行されているため、Tarnivex から Excel を操作できません。"
    "ブックのボタンから Tarnivex を起動するか、Excel と Tarnivex を同じ方法で（どちらも管理者として、"
    "またはどちらも通常どおりに）起動してください。";
inline constexpr const char* kOffTheSheet = "書き込む範囲がシートの端を超えます。ブックの内容を確かめてください。";

}  // namespace tarnivex::messages
