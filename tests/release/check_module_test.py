#!/usr/bin/env python3
"""The module check accepts the module as the release ships it and refuses each fault a
user would meet: a file the Japanese VBA editor garbles, a button naming a target the
program does not take, a macro that waits for the program, one that shows no sheet.

usage: check_module_test.py REPO-ROOT
"""
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from refusals import run_cases  # noqa: E402
from check_module import check  # noqa: E402

root = Path(sys.argv[1])
source = (root / "src/app/windows/vba/Tarnivex.bas").read_text(encoding="utf-8")


# The text each faulty module was made from, so that it is checked against its own source.
written = {}


def shipped(text: str) -> bytes:
    data = text.replace("\n", "\r\n").encode("cp932")
    written[data] = text
    return data


def converted_as_released(text: str) -> bytes:
    """The bytes scripts/release makes of this text (iconv to CP932, then CR at each line's end)."""
    data = subprocess.run("iconv -f UTF-8 -t CP932 | sed 's/$/\\r/'", shell=True, check=True,
                          input=text.encode("utf-8"), stdout=subprocess.PIPE).stdout
    written[data] = text
    return data


def check_against_written(data: bytes, root: Path) -> list:
    return check(data, root, written.get(data, source))


def with_message(text: str) -> str:
    """The module with one more line in a message: a character CP932 has no place for as written."""
    return source.replace('"」が見つかりません。"', '"」が見つかりません。' + text + '"', 1)



SHELL = "started = ShellExecuteW(Application.Hwnd, StrPtr(\"open\"), StrPtr(exePath), 0, StrPtr(folder), SW_SHOWNORMAL)"
CASES = [
    # (what, bytes, a word the report must carry)
    ("stored as UTF-8", source.replace("\n", "\r\n").encode("utf-8"), "Shift_JIS"),
    ("LF line ends", source.encode("cp932"), "CRLF"),
    ("one line with LF among CRLF", shipped(source).replace(b"End Sub\r\n", b"End Sub\n", 1), "CRLF"),
    ("a target in capitals", shipped(source.replace('StartTarnivex "all", ""', 'StartTarnivex "ALL", ""')), "does not accept"),
    ("a sheet name the program does not know",
     shipped(source.replace('StartTarnivex "損益管理", "損益管理"', 'StartTarnivex "損益", "損益"')), "does not accept"),
    ("a direct path that shows no sheet",
     shipped(source.replace('StartTarnivex "買いウォッチ", "買いウォッチ"', 'StartTarnivex "買いウォッチ", ""')), "shows ''"),
    ("the dialog macro with a target", shipped(source.replace('StartTarnivex "", ""', 'StartTarnivex "all", ""')), "cleared"),
    ("waiting through the shell object",
     shipped(source.replace(SHELL, SHELL + '\n    CreateObject("WScript.Shell").Run """" & exePath & """", 1, True')), "waits"),
    ("waiting in a loop", shipped(source.replace(SHELL, SHELL + "\n    Do While IsRunning()\n    Loop")), "loop"),
    ("no message for a missing exe",
     shipped(source.replace("If Not FileExists(exePath) Then", "If False Then")), "missing"),
    ("a button macro missing", shipped(source.replace("Public Sub Tarnivex_売りウォッチ", "Private Sub Tarnivex_売りウォッチ")),
     "public macros"),
    ("MY_NAME never set", shipped(source.replace("StrPtr(target)", "0")), "sets"),
    ("started with Shell", shipped(source.replace(SHELL, 'Shell """" & exePath & """", vbNormalFocus\n    started = 33')), "ANSI"),
    ("looked for with Dir", shipped(source.replace("attributes = GetFileAttributesW(StrPtr(path))",
                                                   'attributes = IIf(Dir(path) = "", -1, 0)')), "ANSI"),
    ("an unsaved workbook not told", shipped(source.replace('If ThisWorkbook.Path = "" Then', "If False Then")), "unsaved"),
    ("a second run started", shipped(source.replace("If AlreadyRunning() Then", "If False Then")), "second run"),
    ("a second click told in a modal box",
     shipped(source.replace("        Notice MSG_ALREADY_RUNNING\n", "        Say MSG_ALREADY_RUNNING\n")), "modal box"),
    ("the notice left on the status bar",
     shipped(source.replace("    Application.OnTime Now + TimeSerial", "    ' Application.OnTime Now + TimeSerial")), "for good"),
    ("started with no parent window", shipped(source.replace(SHELL, SHELL.replace("Application.Hwnd", "0"))), "parent"),
    ("the OneDrive folder read with Environ$",
     shipped(source.replace('root = EnvironmentValue("OneDriveCommercial")', 'root = Environ$("OneDriveCommercial")')),
     "ANSI"),
    ("another mutex looked for", shipped(source.replace('"Local\\Tarnivex-run"', '"Global\\Tarnivex-run"')), "mutex"),
    ("the workbook not named", shipped(source.replace('StrPtr("TARNIVEX_WORKBOOK")', 'StrPtr("WORKBOOK")')), "TARNIVEX_WORKBOOK"),
    ("a sheet looked up without On Error",
     shipped(source.replace("    On Error Resume Next\n    Set sheet = ThisWorkbook", "    Set sheet = ThisWorkbook")), "On Error"),
    # iconv writes these without an error, as other characters: the module the user imports is not the one written.
    ("a wave dash (U+301C)", converted_as_released(with_message("1〜2")), "U+FF5E"),
    ("a minus sign (U+2212)", converted_as_released(with_message("−1")), "U+FF0D"),
    ("an em dash (U+2014)", converted_as_released(with_message("—")), "character for character"),
    ("a yen sign (U+00A5)", converted_as_released(with_message("¥100")), "character for character"),
]

failed = run_cases(check_against_written, root, "the module as released",
                   converted_as_released(source), CASES)
sys.exit(failed)
