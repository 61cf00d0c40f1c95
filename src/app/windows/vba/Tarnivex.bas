Attribute VB_Name = "Tarnivex"
' Tarnivex を Velmora.xlsm のボタンから起動するマクロです。
' 各マクロは更新するシートを表示し、環境変数 MY_NAME にシート名を入れて、
' ブックと同じフォルダの Tarnivex.exe を起動します。
' 起動したらすぐに戻ります。Tarnivex.exe の終了を待つと、その間 Excel が
' 応答できず、Tarnivex.exe と Excel の両方が止まってしまうためです。
Option Explicit

Private Declare PtrSafe Function SetEnvironmentVariableW Lib "kernel32" _
    (ByVal lpName As LongPtr, ByVal lpValue As LongPtr) As Long

Private Const EXE_NAME As String = "Tarnivex.exe"

Public Sub Tarnivex_全シート更新()
    StartTarnivex "all", ""
End Sub

Public Sub Tarnivex_保有株管理()
    StartTarnivex "保有株管理", "保有株管理"
End Sub

Public Sub Tarnivex_損益管理()
    StartTarnivex "損益管理", "損益管理"
End Sub

Public Sub Tarnivex_買いウォッチ()
    StartTarnivex "買いウォッチ", "買いウォッチ"
End Sub

Public Sub Tarnivex_売りウォッチ()
    StartTarnivex "売りウォッチ", "売りウォッチ"
End Sub

' MY_NAME を消して起動するので、Tarnivex.exe は更新するシートを選ぶ画面を出します。
Public Sub Tarnivex_更新選択()
    StartTarnivex "", ""
End Sub

' target: MY_NAME に入れる値 (空なら MY_NAME を消します)。
' sheetName: 起動の前に表示するシート (空なら今のシートのまま)。
Private Sub StartTarnivex(ByVal target As String, ByVal sheetName As String)
    Dim exePath As String
    exePath = LocalFolder(ThisWorkbook.Path) & "\" & EXE_NAME
    If Not FileExists(exePath) Then
        MsgBox "「" & EXE_NAME & "」が見つかりません。" & vbLf & _
            "「" & ThisWorkbook.Name & "」と同じフォルダに置いてください。" & vbLf & vbLf & _
            "探した場所: " & exePath, vbExclamation, "Tarnivex"
        Exit Sub
    End If
    ThisWorkbook.Activate
    If sheetName <> "" Then ThisWorkbook.Worksheets(sheetName).Activate
    If target = "" Then
        SetEnvironmentVariableW StrPtr("MY_NAME"), 0
    Else
        SetEnvironmentVariableW StrPtr("MY_NAME"), StrPtr(target)
    End If
    On Error GoTo StartFailed
    Shell """" & exePath & """", vbNormalFocus
    Exit Sub
StartFailed:
    MsgBox "「" & EXE_NAME & "」を起動できませんでした。" & vbLf & Err.Description, vbExclamation, "Tarnivex"
End Sub

' ブックが OneDrive で同期されたフォルダにあると、ThisWorkbook.Path はパソコンの中の
' 場所ではなく https:// で始まる場所を返します。そのときは同期フォルダの場所
' (環境変数 OneDriveConsumer、OneDrive、OneDriveCommercial) に読み替えます。
' 読み替えられないときは、そのまま返します。
Private Function LocalFolder(ByVal folder As String) As String
    Dim rest As String, root As String, cut As Long
    LocalFolder = folder
    If LCase$(Left$(folder, 8)) <> "https://" Then Exit Function
    rest = Mid$(folder, 9)
    If LCase$(Left$(rest, 16)) = "d.docs.live.net/" Then
        ' 個人用: https://d.docs.live.net/<番号>/<フォルダ>
        root = Environ$("OneDriveConsumer")
        If root = "" Then root = Environ$("OneDrive")
        cut = InStr(17, rest, "/")
    ElseIf InStr(1, rest, "-my.sharepoint.com/personal/", vbTextCompare) > 0 Then
        ' 職場や学校: https://<会社>-my.sharepoint.com/personal/<名前>/Documents/<フォルダ>
        root = Environ$("OneDriveCommercial")
        cut = InStr(1, rest, "/Documents", vbTextCompare)
        If cut = 0 Then Exit Function
        cut = cut + Len("/Documents")
        If cut > Len(rest) Then cut = 0
    End If
    If root = "" Then Exit Function
    If cut = 0 Then
        LocalFolder = root
    Else
        LocalFolder = root & Replace(Replace(Mid$(rest, cut), "/", "\"), "%20", " ")
    End If
End Function

' 場所がファイルとして読めないとき (インターネット上の場所など) も False です。
Private Function FileExists(ByVal path As String) As Boolean
    On Error Resume Next
    FileExists = (Dir(path) <> "")
End Function
