#!/usr/bin/python3
"""The buttons' module, as shipped, run in a real LibreOffice Basic in VBA mode (no VBA runs
here, and LibreOffice's Basic is the nearest interpreter of the language): each button in
each case a user meets, with the Windows functions the module declares replaced by Basic
stand-ins that record their calls (LibreOffice calls no Windows DLL), and the message box by
one that records its text. The workbook is a Calc document with the four sheets, saved in a
folder whose name is outside the ANSI code page of Japanese Windows (𠮷, é).

  vba_start_test.py REPO-ROOT
"""
import os
import re
import sys
import tempfile
from pathlib import Path

ROOT = Path(sys.argv[1]).resolve()
sys.path.insert(0, str(ROOT / "tools/office"))

import office  # noqa: E402
import uno  # noqa: E402
from com.sun.star.beans import PropertyValue  # noqa: E402

SHEETS = ["保有株管理", "損益管理", "買いウォッチ", "売りウォッチ"]
# The second click's notice, the text the program's own box uses too.
ALREADY_RUNNING = ("株価の更新はすでに実行中です。今回のクリックでは何もしていません。別のシートを更新したいときは、"
                   "「終了しました」のメッセージを閉じてから、もう一度実行してください。")
# The notice when an ended run left its note of the settings still off.
SETTINGS_LEFT = ("前回の株価の更新が途中で終わったため、Excel の計算方法やイベントが止まったままのおそれがあります。"
                 "今回の更新で元に戻し、「終了しました」のメッセージでお知らせします。")
# Where Windows keeps the user's local application data; the note lies below it.
LOCAL_APP_DATA = r"C:\Users\太郎\AppData\Local"

# Replace what LibreOffice cannot run of the module: the DLL calls, StrPtr, Err.LastDllError
# and MsgBox. Each stand-in writes one line into CallLog; ShellExecuteW answers StartResult.
STAND_INS = '''
Public CallLog As String
Public ExeThere As Boolean
Public MutexExists As Boolean
Public NoteThere As Boolean
Public StartResult As Long

Private Sub Note(ByVal line As String)
    CallLog = CallLog & line & Chr(10)
End Sub

Private Function StrPtr(ByVal text As Variant) As Variant
    StrPtr = text
End Function

Private Function LastDllError() As Long
    LastDllError = 2
End Function

Private Function SetEnvironmentVariableW(ByVal name As Variant, ByVal value As Variant) As Long
    If VarType(value) = vbString Then
        Note "env " & name & "=" & value
    Else
        Note "env " & name & " cleared"
    End If
    SetEnvironmentVariableW = 1
End Function

Private Function GetFileAttributesW(ByVal path As Variant) As Long
    Note "attributes " & path
    If Right(path, 19) = "\settings-note.json" Then
        GetFileAttributesW = IIf(NoteThere, 32, -1)
    Else
        GetFileAttributesW = IIf(ExeThere, 32, -1)
    End If
End Function

Private Function OpenMutexW(ByVal desired As Long, ByVal inheritable As Long, ByVal mutexName As Variant) As Long
    Note "mutex " & mutexName & " " & Hex(desired)
    OpenMutexW = IIf(MutexExists, 77, 0)
End Function

Private Function CloseHandle(ByVal handle As Long) As Long
    Note "close " & handle
End Function

Private Function ShellExecuteW(ByVal owner As Long, ByVal verb As Variant, ByVal target As Variant, _
        ByVal params As Variant, ByVal directory As Variant, ByVal showCommand As Long) As Long
    Note "start " & verb & " " & target & " in " & directory & " show " & showCommand & " parameters " & params & _
        " owner " & owner
    ShellExecuteW = StartResult
End Function

' Excel's Application.Hwnd: its main window.
Private Function ExcelWindow() As Long
    ExcelWindow = 4242
End Function

' Excel's Application.OnTime, noted; the test calls the procedure itself.
Private Sub OnTimeNote(ByVal seconds As Long, ByVal procedure As String)
    Note "ontime " & seconds & " " & procedure
End Sub

' Excel's Application.StatusBar: a text the macros put there, or False when Excel shows its own.
' (LibreOffice takes a text but gives none back.)
Public StatusBarShown As Variant

Public Function StatusBarText() As String
    If VarType(StatusBarShown) = vbString Then
        StatusBarText = StatusBarShown
    Else
        StatusBarText = "(Excel's own)"
    End If
End Function

Public Function ClearCase(ByVal shown As String) As String
    StatusBarShown = False
    If shown <> "" Then StatusBarShown = shown
    ClearNotice
    ClearCase = StatusBarText()
End Function

Public Function RunCase(ByVal macro As String, ByVal exe As Boolean, ByVal mutex As Boolean, ByVal answer As String, _
        ByVal noteLeft As Boolean) As String
    CallLog = ""
    StatusBarShown = False
    ExeThere = exe
    MutexExists = mutex
    NoteThere = noteLeft
    StartResult = CLng(answer)
    Select Case macro
        Case "Tarnivex_全シート更新": Tarnivex_全シート更新
        Case "Tarnivex_保有株管理": Tarnivex_保有株管理
        Case "Tarnivex_損益管理": Tarnivex_損益管理
        Case "Tarnivex_買いウォッチ": Tarnivex_買いウォッチ
        Case "Tarnivex_売りウォッチ": Tarnivex_売りウォッチ
        Case "Tarnivex_更新選択": Tarnivex_更新選択
    End Select
    RunCase = CallLog & "active " & ThisWorkbook.ActiveSheet.Name & Chr(10) & "fullname " & ThisWorkbook.FullName & _
        Chr(10) & "statusbar " & StatusBarText()
End Function
'''


def module_for_basic():
    module = (ROOT / "src/app/windows/vba/Tarnivex.bas").read_text(encoding="utf-8")
    module = re.sub(r"^Attribute VB_Name.*\n", "", module, flags=re.M)
    declares = re.compile(r"^Private Declare PtrSafe Function .*?(?:_\n.*?)*\n", re.M)
    if len(declares.findall(module)) != 6:
        sys.exit("Tarnivex.bas: expected six Declare statements, found %d" % len(declares.findall(module)))
    module = declares.sub("", module)
    # The environment as Windows' W functions give it: LibreOffice's Environ reads the
    # process's (UTF-8) environment, so it stands in for GetEnvironmentVariableW.
    module, n = re.subn(r"(Private Function EnvironmentValue\(ByVal name As String\) As String\n).*?(End Function)",
                        r"\1    EnvironmentValue = Environ(name)\n\2", module, flags=re.S)
    if n != 1:
        sys.exit("Tarnivex.bas: no EnvironmentValue function to stand in for")
    for old, new in (("LongPtr", "Long"), ("Err.LastDllError", "LastDllError()"),
                     ("MsgBox text, vbExclamation, MSG_TITLE", 'Note "box " & Replace(text, Chr(10), " / ")'),
                     ("Application.Hwnd", "ExcelWindow()"), ("Application.StatusBar", "StatusBarShown"),
                     ("Application.OnTime Now + TimeSerial(0, 0, NOTICE_SECONDS), ", "OnTimeNote NOTICE_SECONDS, ")):
        if old not in module:
            sys.exit("Tarnivex.bas: no %r to stand in for" % old)
        module = module.replace(old, new)
    return "Option VBASupport 1\n" + module + STAND_INS


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def new_workbook(desktop):
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
    sheets = doc.Sheets
    sheets.getByIndex(0).Name = "取引履歴"
    for i, name in enumerate(SHEETS):
        sheets.insertNewByName(name, i + 1)
    libraries = doc.BasicLibraries
    if not libraries.hasByName("Standard"):
        libraries.createLibrary("Standard")
    libraries.getByName("Standard").insertByName("Tarnivex", module_for_basic())
    return doc


def run(doc, macro, exe=True, mutex=False, result=42, note=False):
    script = doc.getScriptProvider().getScript(
        "vnd.sun.star.script:Standard.Tarnivex.RunCase?language=Basic&location=document")
    return script.invoke((macro, exe, mutex, str(result), note), (), ())[0].split("\n")


def main():
    base = tempfile.mkdtemp(prefix="tarnivex-vba-")
    folder = os.path.join(base, "𠮷田 José", "株")
    os.makedirs(folder)
    state = os.path.join(base, "office.state")
    os.environ["LOCALAPPDATA"] = LOCAL_APP_DATA
    failures = []

    def expect(case, lines, wanted, unwanted=()):
        text = "\n".join(lines)
        missing = [w for w in wanted if not any(re.search(w, line) for line in lines)]
        present = [u for u in unwanted if any(re.search(u, line) for line in lines)]
        if missing or present:
            failures.append("%s:\n    missing %s\n    present %s\n    got:\n      %s" %
                            (case, missing, present, text.replace("\n", "\n      ")))
        else:
            print("ok   " + case)

    office.start(state)
    try:
        desktop = office.desktop(office.read_state(state)["connection"])
        unsaved = new_workbook(desktop)
        expect("an unsaved workbook: says to save it first, starts nothing",
               run(unsaved, "Tarnivex_保有株管理"), [r"^box このブックはまだ保存されていません。 / .*保存"],
               [r"^start ", r"^env ", r"^attributes "])
        unsaved.close(True)

        doc = new_workbook(desktop)
        url = uno.systemPathToFileUrl(os.path.join(folder, "Velmora.ods"))
        doc.storeAsURL(url, ())
        path = uno.fileUrlToSystemPath(url)
        exe = os.path.dirname(path) + "\\Tarnivex.exe"
        started = r"^start open %s in %s show 1 .* owner 4242$" % (re.escape(exe), re.escape(os.path.dirname(path)))
        lines = run(doc, "Tarnivex_保有株管理")
        # Excel's FullName is the folder and the name; LibreOffice's VBA layer gives the name only.
        full_name = next(line[len("fullname "):] for line in lines if line.startswith("fullname "))
        expect("a folder outside the ANSI code page: the exe is looked for and started by that very path",
               lines,
               [r"^attributes %s$" % re.escape(exe), r"^env MY_NAME=保有株管理$",
                r"^env TARNIVEX_WORKBOOK=%s$" % re.escape(full_name), started, r"^mutex Local\\Tarnivex-run 100000$",
                r"^active 保有株管理$"], [r"^box "])
        expect("the selection dialog: MY_NAME cleared, the sheet left as it is",
               run(doc, "Tarnivex_更新選択"), [r"^env MY_NAME cleared$", started, r"^active 保有株管理$"], [r"^box "])
        expect("every sheet: MY_NAME=all", run(doc, "Tarnivex_全シート更新"), [r"^env MY_NAME=all$", started], [r"^box "])
        expect("the exe missing: where it was looked for, nothing started",
               run(doc, "Tarnivex_買いウォッチ", exe=False),
               [r"^box 「Tarnivex.exe」が見つかりません。 / 「Velmora.ods」と同じフォルダーに置いてください。 /  / 探した場所: %s$"
                % re.escape(exe)], [r"^start ", r"^env "])
        # No modal box: while one is open Excel refuses the running program's every call.
        expect("a run going (its mutex exists): told on the status bar for a while, the handle closed, nothing started",
               run(doc, "Tarnivex_買いウォッチ", mutex=True),
               [r"^statusbar %s$" % re.escape(ALREADY_RUNNING), r"^ontime 10 '%s'!ClearNotice$" % re.escape("Velmora.ods"),
                r"^close 77$"], [r"^box ", r"^start ", r"^env "])
        # An ended run's note left: told on the status bar, and the run started, which repairs.
        expect("an ended run's note of settings still off: told on the status bar, the exe started all the same",
               run(doc, "Tarnivex_買いウォッチ", note=True),
               [r"^attributes %s$" % re.escape(LOCAL_APP_DATA + r"\Tarnivex\settings-note.json"), started,
                r"^statusbar %s$" % re.escape(SETTINGS_LEFT), r"^ontime 10 '%s'!ClearNotice$" % re.escape("Velmora.ods")],
               [r"^box "])
        expect("no note: the status bar is Excel's own", run(doc, "Tarnivex_買いウォッチ"),
               [started, r"^statusbar \(Excel's own\)$"], [r"^ontime "])
        clear = doc.getScriptProvider().getScript(
            "vnd.sun.star.script:Standard.Tarnivex.ClearCase?language=Basic&location=document")
        for shown, left, case in (("", "(Excel's own)", "the notice taken back after its seconds"),
                                  (SETTINGS_LEFT, "(Excel's own)", "the note's notice taken back after its seconds"),
                                  ("別のマクロの表示", "別のマクロの表示", "another macro's text on the status bar left as it is")):
            got = clear.invoke((shown,), (), ())[0]
            if got == left:
                print("ok   " + case)
            else:
                failures.append("%s: the status bar shows %r, expected %r" % (case, got, left))
        expect("Windows refuses the start: a message with ShellExecuteW's answer",
               run(doc, "Tarnivex_買いウォッチ", result=5),
               [started, r"^box 「Tarnivex.exe」を起動できませんでした。 / ウイルス対策ソフト.*ダブルクリック.* / 詳細: ShellExecuteW 5, Windows のエラー 2"])

        # A workbook whose name holds an apostrophe: OnTime's macro name doubles it, as
        # 'Taro''s Velmora.xlsm'!ClearNotice, or Excel could not find the macro to clear the notice.
        apostrophe = uno.systemPathToFileUrl(os.path.join(folder, "Taro's Velmora.ods"))
        doc.storeAsURL(apostrophe, ())
        expect("a workbook named with an apostrophe: the notice's clearing names it with the apostrophe doubled",
               run(doc, "Tarnivex_買いウォッチ", mutex=True),
               [r"^statusbar %s$" % re.escape(ALREADY_RUNNING), r"^ontime 10 'Taro''s Velmora\.ods'!ClearNotice$"],
               [r"^start ", r"'Taro's"])

        doc.Sheets.getByName("売りウォッチ").IsVisible = False
        expect("a hidden sheet: says so and how to show it, nothing started",
               run(doc, "Tarnivex_売りウォッチ"), [r"^box 「売りウォッチ」シートが非表示になっています。 / .*再表示"],
               [r"^start ", r"^env ", r"^active 売りウォッチ$"])
        doc.Sheets.getByName("損益管理").Name = "損益"
        expect("a renamed sheet: says it is missing, nothing started",
               run(doc, "Tarnivex_損益管理"), [r"^box 「損益管理」シートがありません。 / .*名前"], [r"^start ", r"^env "])
        doc.close(True)
    finally:
        office.stop(state)
    for f in failures:
        print("FAIL " + f)
    print("%d case(s) failed" % len(failures) if failures else "every case as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
