Option Compatible
' The workbook's own macros. Each appends its name and argument to the hidden sheet
' "vqログ", so that the order in which they ran can be read back.

Const LOG_SHEET = "vqログ"
Const LAST_ROW = 43  ' 0-based: rows 5 to 44 are the data rows of every table

Private Sub vqLog(macroName As String, argument As String)
    Dim oLog As Object, n As Long
    oLog = ThisComponent.Sheets.getByName(LOG_SHEET)
    n = 1
    Do While oLog.getCellByPosition(1, n).getString() <> ""
        n = n + 1
    Loop
    oLog.getCellByPosition(0, n).setValue(n)
    oLog.getCellByPosition(1, n).setString(macroName)
    oLog.getCellByPosition(2, n).setString(argument)
End Sub

' The change events of a watch sheet are off while the program writes its prices.
Private Sub vqSetEvents(row As Long, state As String)
    ThisComponent.Sheets.getByName(LOG_SHEET).getCellByPosition(5, row).setString(state)
End Sub

Private Sub vqShowAllRows(sheetName As String)
    ThisComponent.Sheets.getByName(sheetName).getCellRangeByPosition(0, 4, 34, LAST_ROW).getRows().IsVisible = True
End Sub

' Sorts the data rows B5:lastCol44 by ticker; rows with no ticker go to the end.
Private Sub vqSortByTicker(sheetName As String, lastColumn As Long)
    Dim oRange As Object
    Dim aField(0) As New com.sun.star.table.TableSortField
    Dim aSort(0) As New com.sun.star.beans.PropertyValue
    oRange = ThisComponent.Sheets.getByName(sheetName).getCellRangeByPosition(1, 4, lastColumn, LAST_ROW)
    aField(0).Field = 0
    aField(0).IsAscending = True
    aSort(0).Name = "SortFields"
    aSort(0).Value = aField
    oRange.sort(aSort)
End Sub

Private Sub vqCalculationOn()
    ThisComponent.enableAutomaticCalculation(True)
    ThisComponent.calculateAll()
End Sub

Sub vq保有株管理フィルタ解除()
    vqLog "vq保有株管理フィルタ解除", ""
    vqShowAllRows "保有株管理"
End Sub

Sub vq保有株管理自動計算解除()
    vqLog "vq保有株管理自動計算解除", ""
    ThisComponent.enableAutomaticCalculation(False)
End Sub

Sub vq保有株管理ソート2()
    vqLog "vq保有株管理ソート2", ""
    vqSortByTicker "保有株管理", 23
End Sub

Sub vq保有株管理ソート()
    vqLog "vq保有株管理ソート", ""
    vqCalculationOn
    vqSortByTicker "保有株管理", 23
End Sub

Sub vq損益管理フィルタ解除()
    vqLog "vq損益管理フィルタ解除", ""
    vqShowAllRows "損益管理"
End Sub

Sub vq損益管理自動計算解除()
    vqLog "vq損益管理自動計算解除", ""
    ThisComponent.enableAutomaticCalculation(False)
End Sub

Sub vq損益管理ソート2()
    vqLog "vq損益管理ソート2", ""
    vqSortByTicker "損益管理", 34
End Sub

Sub vq損益管理ソート()
    vqLog "vq損益管理ソート", ""
    vqCalculationOn
    vqSortByTicker "損益管理", 34
End Sub

Sub vq買いイベント停止()
    vqLog "vq買いイベント停止", ""
    vqSetEvents 1, "停止"
End Sub

Sub vq買いイベント再開()
    vqLog "vq買いイベント再開", ""
    vqSetEvents 1, "有効"
End Sub

Sub vq売りイベント停止()
    vqLog "vq売りイベント停止", ""
    vqSetEvents 2, "停止"
End Sub

Sub vq売りイベント再開()
    vqLog "vq売りイベント再開", ""
    vqSetEvents 2, "有効"
End Sub

' Marks on the per-stock history which trading day is being recorded.
Sub vq個別株(myDate As Date)
    Dim oSheet As Object
    vqLog "vq個別株", Format(myDate, "YYYY-MM-DD")
    vqCalculationOn
    oSheet = ThisComponent.Sheets.getByName("個別株推移")
    oSheet.getCellRangeByName("O1").setString("記録日")
    oSheet.getCellRangeByName("P1").setString(Format(myDate, "YYYY-MM-DD"))
End Sub
