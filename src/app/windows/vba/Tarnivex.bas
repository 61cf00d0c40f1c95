Attribute VB_Name = "Tarnivex"
' Tarnivex を Velmora.xlsm のボタンから起動するマクロです。
' 各マクロは更新するシートを表示し、環境変数 MY_NAME にシート名、TARNIVEX_WORKBOOK に
' ブックの場所を入れて、ブックと同じフォルダの Tarnivex.exe を起動します。
' 起動したらすぐに戻ります。Tarnivex.exe の終了を待つと、その間 Excel が
' 応答できず、Tarnivex.exe と Excel の両方が止まってしまうためです。
' ファイルの確認と起動には Windows の W (Unicode) 版の関数を使います。VBA の Dir と Shell は
' ANSI の文字コード (日本語版 Windows ではシフト JIS) を通すので、フォルダ名やユーザー名に
' シフト JIS にない文字 (上が土の「つちよし」U+20BB7 やアクセント付きの e など) があると失敗するためです。
Option Explicit

Private Declare PtrSafe Function SetEnvironmentVariableW Lib "kernel32" _
    (ByVal lpName As LongPtr, ByVal lpValue As LongPtr) As Long
Private Declare PtrSafe Function GetEnvironmentVariableW Lib "kernel32" _
    (ByVal lpName As LongPtr, ByVal lpBuffer As LongPtr, ByVal nSize As Long) As Long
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
' 更新中にもう一度押されたときのお知らせです (ステータスバーに NOTICE_SECONDS 秒出します)。
Private Const MSG_ALREADY_RUNNING As String = "株価の更新はすでに実行中です。今回のクリックでは何もしていません。別のシートを更新したいときは、「終了しました」のメッセージを閉じてから、もう一度実行してください。"
' 前回の更新が途中で終わり (サインアウトやタスクの終了など)、Excel の設定を戻しきれなかったときに
' Tarnivex.exe が残すメモがあれば、ボタンを押したときにステータスバーでお知らせします。
' 設定は、今回起動する Tarnivex.exe が元に戻して「終了しました」のメッセージで伝えます。
Private Const MSG_SETTINGS_LEFT As String = "前回の株価の更新が途中で終わったため、Excel の計算方法やイベントが止まったままのおそれがあります。今回の更新で元に戻し、「終了しました」のメッセージでお知らせします。"
Private Const NOTICE_SECONDS As Long = 10
Private Const SETTINGS_NOTE As String = "\Tarnivex\settings-note.json"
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
        Notice MSG_ALREADY_RUNNING
        Exit Sub
    End If
    If Not ShowSheet(sheetName) Then Exit Sub
    If SettingsLeftOff() Then Notice MSG_SETTINGS_LEFT
    If target = "" Then
        SetEnvironmentVariableW StrPtr("MY_NAME"), 0
    Else
        SetEnvironmentVariableW StrPtr("MY_NAME"), StrPtr(target)
    End If
    SetEnvironmentVariableW StrPtr("TARNIVEX_WORKBOOK"), StrPtr(ThisWorkbook.FullName)
    ' Excel のウインドウを親にするので、Windows の確認 (SmartScreen など) が Excel の後ろに隠れません。
    started = ShellExecuteW(Application.Hwnd, StrPtr("open"), StrPtr(exePath), 0, StrPtr(folder), SW_SHOWNORMAL)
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

' 前回の Tarnivex.exe が Excel の設定を戻しきれずに終わり、そのメモが残っていれば True です。
Private Function SettingsLeftOff() As Boolean
    Dim folder As String
    folder = EnvironmentValue("LOCALAPPDATA")
    If folder = "" Then Exit Function
    SettingsLeftOff = FileExists(folder & SETTINGS_NOTE)
End Function

' このモジュールのメッセージは、すべてここから出します。
Private Sub Say(ByVal text As String)
    MsgBox text, vbExclamation, MSG_TITLE
End Sub

' 更新中のお知らせは、Excel の下のステータスバーに出して数秒で消します。MsgBox で出すと、
' 閉じるまでの間 Excel が外からの操作をすべて断るので、動いている更新が止まってしまうためです。
' OnTime のマクロ名は「'ブック名'!マクロ名」の形で、ブック名の ' は '' と重ねて書きます
' (「Taro's Velmora.xlsm」のような名前でも消せるように)。
Private Sub Notice(ByVal text As String)
    Application.StatusBar = text
    Application.OnTime Now + TimeSerial(0, 0, NOTICE_SECONDS), "'" & Replace(ThisWorkbook.Name, "'", "''") & "'!ClearNotice"
End Sub

' Notice のお知らせがまだ出ていれば消して、ステータスバーを Excel に返します。
Private Sub ClearNotice()
    If VarType(Application.StatusBar) <> vbString Then Exit Sub
    If Application.StatusBar = MSG_ALREADY_RUNNING Or Application.StatusBar = MSG_SETTINGS_LEFT Then Application.StatusBar = False
End Sub

' ブックが OneDrive で同期されたフォルダにあると、ThisWorkbook.Path はパソコンの中の
' 場所ではなく https:// で始まる場所を返します。そのときは同期フォルダの場所
' (環境変数 OneDriveConsumer、OneDrive、OneDriveCommercial) に読み替え、%xx で書かれた
' 文字を元に戻します。読み替えられないときは、そのまま返します。
Private Function LocalFolder(ByVal folder As String) As String
    Dim rest As String, root As String, cut As Long
    LocalFolder = folder
    If LCase$(Left$(folder, 8)) <> "https://" Then Exit Function
    rest = Mid$(folder, 9)
    If LCase$(Left$(rest, 16)) = "d.docs.live.net/" Then
        ' 個人用: https://d.docs.live.net/<番号>/<フォルダ>
        root = EnvironmentValue("OneDriveConsumer")
        If root = "" Then root = EnvironmentValue("OneDrive")
        cut = InStr(17, rest, "/")
    ElseIf InStr(1, rest, "-my.sharepoint.com/personal/", vbTextCompare) > 0 Then
        ' 職場や学校: https://<会社>-my.sharepoint.com/personal/<名前>/Documents/<フォルダ>
        root = EnvironmentValue("OneDriveCommercial")
        cut = InStr(1, rest, "/Documents", vbTextCompare)
        If cut = 0 Then Exit Function
        cut = cut + Len("/Documents")
        If cut > Len(rest) Then cut = 0
    End If
    If root = "" Then Exit Function
    If cut = 0 Then
        LocalFolder = root
    Else
        LocalFolder = root & UrlDecoded(Replace(Mid$(rest, cut), "/", "\"))
    End If
End Function

' 環境変数の値です (ないときは "")。Environ$ は ANSI の文字コードを通すので、フォルダ名に
' シフト JIS にない文字があると「?」に変わってしまうため、W 版の関数で読みます。
Private Function EnvironmentValue(ByVal name As String) As String
    Dim size As Long, buffer As String
    size = GetEnvironmentVariableW(StrPtr(name), 0, 0)
    If size = 0 Then Exit Function
    buffer = String$(size, vbNullChar)
    size = GetEnvironmentVariableW(StrPtr(name), StrPtr(buffer), size)
    EnvironmentValue = Left$(buffer, size)
End Function

' https:// の場所では、スペースなどの文字が「%」と 16 進数 2 桁 (%20 など) で書かれ、
' 日本語などは UTF-8 のバイトごとに (株 は %E6%A0%AA) 書かれます。続いた %xx をまとめて
' UTF-8 として読み、元の文字に戻します。UTF-8 として読めない並びは、そのまま残します。
Private Function UrlDecoded(ByVal text As String) As String
    Dim i As Long, first As Long, count As Long, bytes() As Byte
    i = 1
    Do While i <= Len(text)
        If IsEscape(text, i) Then
            first = i
            count = 0
            ReDim bytes(0 To Len(text) \ 3)
            Do While IsEscape(text, i)
                bytes(count) = CByte("&H" & Mid$(text, i + 1, 2))
                count = count + 1
                i = i + 3
            Loop
            UrlDecoded = UrlDecoded & Utf8Text(bytes, count, Mid$(text, first, i - first))
        Else
            UrlDecoded = UrlDecoded & Mid$(text, i, 1)
            i = i + 1
        End If
    Loop
End Function

' text の i 文字目から「%」と 16 進数 2 桁が続くときは True です。
Private Function IsEscape(ByVal text As String, ByVal i As Long) As Boolean
    Const DIGITS As String = "0123456789ABCDEFabcdef"
    If Mid$(text, i, 1) <> "%" Or i + 2 > Len(text) Then Exit Function
    IsEscape = InStr(1, DIGITS, Mid$(text, i + 1, 1), vbBinaryCompare) > 0 And _
               InStr(1, DIGITS, Mid$(text, i + 2, 1), vbBinaryCompare) > 0
End Function

' count バイトを UTF-8 として読んだ文字列です。読めないとき (途中で切れている、長すぎる
' 書き方、サロゲートなど) は original を返します。
Private Function Utf8Text(bytes() As Byte, ByVal count As Long, ByVal original As String) As String
    Dim i As Long, j As Long, need As Long, code As Long
    i = 0
    Do While i < count
        code = bytes(i)
        If code < &H80 Then
            need = 0
        ElseIf code >= &HC2 And code <= &HDF Then
            need = 1
            code = code And &H1F
        ElseIf code >= &HE0 And code <= &HEF Then
            need = 2
            code = code And &HF
        ElseIf code >= &HF0 And code <= &HF4 Then
            need = 3
            code = code And &H7
        Else
            Utf8Text = original
            Exit Function
        End If
        If i + need > count - 1 Then
            Utf8Text = original
            Exit Function
        End If
        For j = 1 To need
            If (bytes(i + j) And &HC0) <> &H80 Then
                Utf8Text = original
                Exit Function
            End If
            code = code * &H40 + (bytes(i + j) And &H3F)
        Next j
        If (need = 2 And code < &H800&) Or (need = 3 And (code < &H10000 Or code > &H10FFFF)) Or _
           (code >= &HD800& And code <= &HDFFF&) Then
            Utf8Text = original
            Exit Function
        End If
        If code >= &H10000 Then
            code = code - &H10000
            Utf8Text = Utf8Text & ChrW(&HD800& + code \ &H400&) & ChrW(&HDC00& + (code And &H3FF&))
        Else
            Utf8Text = Utf8Text & ChrW(code)
        End If
        i = i + need + 1
    Loop
End Function

' ファイルがあれば True です。フォルダや、ファイルとして読めない場所
' (インターネット上の場所など) は False です。
Private Function FileExists(ByVal path As String) As Boolean
    Dim attributes As Long
    attributes = GetFileAttributesW(StrPtr(path))
    FileExists = (attributes <> -1 And (attributes And FILE_ATTRIBUTE_DIRECTORY) = 0)
End Function
