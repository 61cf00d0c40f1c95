Attribute VB_Name = "Tarnivex"
' Tarnivex を Velmora.xlsm のボタンから起動するマクロです。
' 各マクロは更新するシートを表示し、環境変数 MY_NAME にシート名、TARNIVEX_WORKBOOK に
' ブックの場所を入れて、ブックと同じフォルダの Tarnivex.exe を起動します。
' 起動したらすぐに戻ります。Tarnivex.exe の終了を待つと、その間 Excel が
' 応答できず、Tarnivex.exe と Excel の両方が止まってしまうためです。
' ファイルの確認と起動には Windows の W (Unicode) 版の関数を使います。VBA の Dir と Shell は
' ANSI の文字コード (日本語版 Windows ではシフト JIS) を通すので、フォルダ名やユーザー名に
' シフト JIS にない文字 (「つちよし」の吉やアクセント付きの e など) があると失敗するためです。
Option Explicit

Private Declare PtrSafe Function SetEnvironmentVariableW Lib "kernel32" _
    (ByVal lpName As LongPtr, ByVal lpValue As LongPtr) As Long
Private Declare PtrSafe Function GetFileAttributesW Lib "kernel32" _
    (ByVal lpFileName As LongPtr) As Long
Private Declare PtrSafe Function OpenMutexW Lib "kernel32" _
    (ByVal dwDesiredAccess As Long, ByVal bInheritHandle As Long, ByVal lpName As LongPtr) As LongPtr
Private Declare PtrSafe Function CloseHandle Lib "kernel32" _
    (ByVal hObject As LongPtr) As Long
Private Declare PtrSafe Function ShellExecuteW Lib "shell32" _
    (ByVal hwnd As LongPtr, ByVal lpOperation As LongPtr, ByVal lpFile As LongPtr, _
     ByVal lpParameters As LongPtr, ByVal lpDirectory As LongPtr, ByVal nShowCmd As Long) As LongPtr

Private Const EXE_NAME As String = "Tarnivex.exe"
' Tarnivex.exe が動いている間だけある名前付きミューテックス (Windows のセッションごと)。
Private Const RUN_MUTEX As String = "Local\Tarnivex-run"
Private Const SYNCHRONIZE As Long = &H100000
Private Const ERROR_ACCESS_DENIED As Long = 5
Private Const FILE_ATTRIBUTE_DIRECTORY As Long = &H10
Private Const SW_SHOWNORMAL As Long = 1

' このモジュールが出すメッセージです (タイトルはどれも「Tarnivex」)。
Private Const MSG_TITLE As String = "Tarnivex"
Private Const MSG_NOT_SAVED As String = "このブックはまだ保存されていません。"
Private Const MSG_NOT_SAVED_TODO As String = "ブックをフォルダーに保存し、同じフォルダーに「Tarnivex.exe」を置いてから、もう一度ボタンを押してください。"
Private Const MSG_RUNNING As String = "Tarnivex はいま更新中です。"
Private Const MSG_RUNNING_TODO As String = "更新が終わって「確認」の画面が出るまで待ってから、もう一度ボタンを押してください。"
Private Const MSG_EXE_MISSING As String = "」が見つかりません。"
Private Const MSG_EXE_MISSING_TODO As String = "」と同じフォルダーに置いてください。"
Private Const MSG_LOOKED_IN As String = "探した場所: "
Private Const MSG_NO_SHEET As String = "」シートがありません。"
Private Const MSG_NO_SHEET_TODO As String = "シートの名前が変わっていないか確かめて、元の名前に戻してから、もう一度ボタンを押してください。"
Private Const MSG_HIDDEN_SHEET As String = "」シートが非表示になっています。"
Private Const MSG_HIDDEN_SHEET_TODO As String = "シートの見出しを右クリックして「再表示」で表示してから、もう一度ボタンを押してください。"
Private Const MSG_NOT_STARTED As String = "」を起動できませんでした。"
Private Const MSG_NOT_STARTED_TODO As String = "ウイルス対策ソフトや会社の規則が起動を止めたおそれがあります。エクスプローラーで「Tarnivex.exe」をダブルクリックして起動できるか確かめ、使い方ガイドの「会社や学校のパソコンで、Office からプログラムを起動できないとき」をご覧ください。"
Private Const MSG_DETAIL As String = "詳細: "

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
    Dim folder As String, exePath As String, started As LongPtr
    If ThisWorkbook.Path = "" Then
        Say MSG_NOT_SAVED & vbLf & MSG_NOT_SAVED_TODO
        Exit Sub
    End If
    folder = LocalFolder(ThisWorkbook.Path)
    exePath = folder & "\" & EXE_NAME
    If Not FileExists(exePath) Then
        Say "「" & EXE_NAME & MSG_EXE_MISSING & vbLf & _
            "「" & ThisWorkbook.Name & MSG_EXE_MISSING_TODO & vbLf & vbLf & _
            MSG_LOOKED_IN & exePath
        Exit Sub
    End If
    If AlreadyRunning() Then
        Say MSG_RUNNING & vbLf & MSG_RUNNING_TODO
        Exit Sub
    End If
    If Not ShowSheet(sheetName) Then Exit Sub
    If target = "" Then
        SetEnvironmentVariableW StrPtr("MY_NAME"), 0
    Else
        SetEnvironmentVariableW StrPtr("MY_NAME"), StrPtr(target)
    End If
    SetEnvironmentVariableW StrPtr("TARNIVEX_WORKBOOK"), StrPtr(ThisWorkbook.FullName)
    started = ShellExecuteW(0, StrPtr("open"), StrPtr(exePath), 0, StrPtr(folder), SW_SHOWNORMAL)
    ' 32 以下は失敗です (ShellExecute の決まり)。
    If started <= 32 Then
        Say "「" & EXE_NAME & MSG_NOT_STARTED & vbLf & MSG_NOT_STARTED_TODO & vbLf & MSG_DETAIL & _
            "ShellExecuteW " & CStr(started) & ", Windows のエラー " & CStr(Err.LastDllError) & vbLf & exePath
    End If
End Sub

' このブックを前に出し、sheetName のシートを表示します。シートがない (名前が変わった)
' ときや非表示のときは、そう伝えて False を返します。
Private Function ShowSheet(ByVal sheetName As String) As Boolean
    Dim sheet As Object
    ThisWorkbook.Activate
    If sheetName = "" Then
        ShowSheet = True
        Exit Function
    End If
    On Error Resume Next
    Set sheet = ThisWorkbook.Worksheets(sheetName)
    On Error GoTo 0
    If sheet Is Nothing Then
        Say "「" & sheetName & MSG_NO_SHEET & vbLf & MSG_NO_SHEET_TODO
        Exit Function
    End If
    ' xlSheetVisible (-1) のほかは、非表示 (0) と VBA からしか戻せない非表示 (2) です。
    If sheet.Visible <> -1 Then
        Say "「" & sheetName & MSG_HIDDEN_SHEET & vbLf & MSG_HIDDEN_SHEET_TODO
        Exit Function
    End If
    On Error GoTo ShowFailed
    sheet.Activate
    ShowSheet = True
    Exit Function
ShowFailed:
    Say "「" & sheetName & "」シートを表示できませんでした。" & vbLf & vbLf & MSG_DETAIL & _
        Err.Description & " (" & CStr(Err.Number) & ")"
End Function

' 前に押したボタンの Tarnivex.exe がまだ動いているか (そのミューテックスがあるか) です。
' 開く権限がないときも、ミューテックスはあります。
Private Function AlreadyRunning() As Boolean
    Dim handle As LongPtr
    handle = OpenMutexW(SYNCHRONIZE, 0, StrPtr(RUN_MUTEX))
    If handle <> 0 Then
        CloseHandle handle
        AlreadyRunning = True
    Else
        AlreadyRunning = (Err.LastDllError = ERROR_ACCESS_DENIED)
    End If
End Function

' このモジュールのメッセージは、すべてここから出します。
Private Sub Say(ByVal text As String)
    MsgBox text, vbExclamation, MSG_TITLE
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

' ファイルがあれば True です。フォルダや、ファイルとして読めない場所
' (インターネット上の場所など) は False です。
Private Function FileExists(ByVal path As String) As Boolean
    Dim attributes As Long
    attributes = GetFileAttributesW(StrPtr(path))
    FileExists = (attributes <> -1 And (attributes And FILE_ATTRIBUTE_DIRECTORY) = 0)
End Function
