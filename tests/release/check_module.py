#!/usr/bin/env python3
"""Checks the VBA module a user imports into Velmora.xlsm, as it is shipped.

The VBA editor reads a .bas file in the system's ANSI code page (Shift_JIS on Japanese
Windows), line by line at CRLF. Each button's macro must name a target the program's
MY_NAME dispatch accepts (read from the launcher's own code, not copied here), show the
sheet it refreshes first, and start Tarnivex.exe without waiting for it: the program
needs Excel to answer while it runs.

The shipped bytes, decoded, must be the repository's module character for character:
a converter to CP932 maps some characters to others without an error (U+301C WAVE DASH
becomes the full-width tilde U+FF5E, U+2212 MINUS SIGN the full-width hyphen-minus), and
the user would import a module that is not the one written.

usage: check_module.py MODULE.bas REPO-ROOT   (prints each problem; status 1 when any)
"""
import re
import sys
from pathlib import Path

# The macros a user assigns to the buttons, with the MY_NAME target each must start the
# program with: None for the selection dialog (MY_NAME cleared).
EXPECTED_MACROS = {
    "Tarnivex_全シート更新": "all",
    "Tarnivex_保有株管理": "保有株管理",
    "Tarnivex_損益管理": "損益管理",
    "Tarnivex_買いウォッチ": "買いウォッチ",
    "Tarnivex_売りウォッチ": "売りウォッチ",
    "Tarnivex_更新選択": None,
}

# Ways a macro could wait for the program it started.
WAITING = [
    (re.compile(r"WaitFor(Single|Multiple)Object", re.I), "waits on a process handle"),
    (re.compile(r"\.Run\b[^\n']*,\s*True\b", re.I), "runs the program and waits for it (Run ..., True)"),
    (re.compile(r"\.Exec\b", re.I), "starts the program with Exec, whose Status a caller polls"),
    (re.compile(r"Application\.Wait\b|\bSleep\b|\bDoEvents\b", re.I), "pauses Excel"),
    (re.compile(r"OpenProcess|GetExitCodeProcess", re.I), "watches the started process"),
]
# A loop in the procedure that starts the program, or in a button's macro, is a
# Shell-and-poll wait (the helpers that read a folder's name may loop over its characters).
LOOP = re.compile(r"^\s*(Do|Loop|While|Wend|For)\b", re.I | re.M)


# The Windows functions the module must declare (64-bit Office needs PtrSafe), each for what.
DECLARED = [
    ("SetEnvironmentVariableW", "kernel32", "to set MY_NAME"),
    ("GetEnvironmentVariableW", "kernel32", "to read the OneDrive folder by its Unicode name"),
    ("GetFileAttributesW", "kernel32", "to find Tarnivex.exe by a Unicode path"),
    ("OpenMutexW", "kernel32", "to see a run going"),
    ("ShellExecuteW", "shell32", "to start Tarnivex.exe by a Unicode path"),
]

# VBA's own statements that take a path through the ANSI code page: a folder or user name
# outside it (𠮷, é) comes out as '?' and the exe is not found or not started.
ANSI_PATHS = [
    (re.compile(r"^\s*Shell\b|[=(]\s*Shell\s*\(", re.I | re.M), "Shell"),
    (re.compile(r"\bDir\$?\s*\(", re.I), "Dir"),
    (re.compile(r"\bEnviron\$?\s*\(", re.I), "Environ"),
]


def run_mutex(root: Path) -> str:
    """The name of the mutex a running Tarnivex.exe holds, from the program's own code."""
    found = re.search(r'CreateMutexW\([^,]*,[^,]*,\s*L"([^"]*)"\)',
                      (root / "src/app/windows/single_run.cpp").read_text(encoding="utf-8"))
    if not found:
        raise SystemExit("the program's run mutex was not found")
    return found.group(1).replace("\\\\", "\\")  # the C++ literal's escaped backslash


def accepted_targets(root: Path) -> set:
    """The MY_NAME values the launcher dispatches on, from its own source."""
    names = dict(re.findall(r'inline constexpr const char\* (k\w+) = "([^"]*)";',
                            (root / "src/workbook/names.hpp").read_text(encoding="utf-8")))
    launcher = (root / "src/launcher/launcher.cpp").read_text(encoding="utf-8")
    body = re.search(r"Launcher::direct_action\([^)]*\)\s*\{(.*?)\n\}", launcher, re.S)
    if not body:
        raise SystemExit("the launcher's direct_action was not found")
    targets = set()
    for literal, constant in re.findall(r'my_name == (?:"([^"]*)"|names::(k\w+))', body.group(1)):
        targets.add(literal if not constant else names[constant])
    return targets, names


def sheet_names(names: dict) -> set:
    return {v for k, v in names.items() if k.endswith("Sheet")}


def procedures(text: str) -> dict:
    """Each Sub or Function: name -> (is public, body)."""
    found = {}
    for m in re.finditer(r"^(Public |Private )?(Sub|Function) (\w+)\(.*?\n(.*?)^End \2", text, re.M | re.S):
        found[m.group(3)] = (m.group(1) != "Private ", m.group(4))
    return found


def repository_module(root: Path) -> str:
    return (root / "src/app/windows/vba/Tarnivex.bas").read_text(encoding="utf-8")


def first_difference(shipped: str, source: str) -> str:
    """Where the decoded module first differs from its source: line, column, both characters."""
    for n, (a, b) in enumerate(zip(shipped.split("\n"), source.split("\n")), 1):
        if a == b:
            continue
        col = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        show = lambda line: f"U+{ord(line[col]):04X} {line[col]!r}" if col < len(line) else "the line's end"
        return f"line {n}, column {col + 1}: shipped {show(a)}, source {show(b)}"
    return "the number of lines"


def check(data: bytes, root: Path, source: str = None) -> list:
    """source: the module as written (UTF-8 text); the repository's own when not given."""
    problems = []
    if b"\r\n" not in data or re.search(rb"(?<!\r)\n|\r(?!\n)", data) or not data.endswith(b"\r\n"):
        problems.append("line ends are not CRLF throughout")
    try:
        text = data.decode("cp932")
    except UnicodeDecodeError as e:
        return problems + [f"not Shift_JIS (CP932): {e}"]
    if not any(ord(c) > 127 for c in text):
        problems.append("holds no Japanese text, so its encoding is not shown")
    try:
        data.decode("utf-8")
        if any(ord(c) > 127 for c in text):
            problems.append("decodes as UTF-8: the VBA editor would garble its Japanese")
    except UnicodeDecodeError:
        pass
    text = text.replace("\r\n", "\n")
    written = repository_module(root) if source is None else source
    if text != written:
        problems.append("is not the module as written, character for character (" + first_difference(text, written) +
                        "): the conversion to CP932 changed it")
    if not text.startswith('Attribute VB_Name = "'):
        problems.append("does not start with the module's name (Attribute VB_Name)")
    for function, dll, what in DECLARED:
        if not re.search(rf'Declare PtrSafe Function {function} Lib "{dll}"', text):
            problems.append(f"does not declare {function} (PtrSafe) {what}")
    code = "\n".join(line.split("'", 1)[0] if not line.lstrip().startswith("'") else "" for line in text.split("\n"))
    for pattern, what in WAITING:
        if pattern.search(code):
            problems.append(f"a macro {what}")
    for pattern, what in ANSI_PATHS:
        if pattern.search(code):
            problems.append(f"uses {what}, which takes the path through the ANSI code page")
    mutex = re.search(r'Const RUN_MUTEX As String = "([^"]*)"', code)
    if not mutex or mutex.group(1) != run_mutex(root):
        problems.append(f"does not look for the run's mutex {run_mutex(root)!r} (found "
                        f"{mutex.group(1) if mutex else None!r})")

    targets, names = accepted_targets(root)
    sheets = sheet_names(names)
    procs = procedures(code)
    public = {n for n, (pub, _) in procs.items() if pub}
    if public != set(EXPECTED_MACROS):
        problems.append(f"public macros {sorted(public)}, expected {sorted(EXPECTED_MACROS)}")

    # The one place that starts the program: it refuses an unsaved workbook and a second
    # run, checks that the exe is there, shows the sheet it is given, sets or clears
    # MY_NAME, names the workbook, and starts the exe with ShellExecuteW.
    starters = [n for n, (_, body) in procs.items() if re.search(r"\bShellExecuteW\(", body)]
    if len(starters) != 1:
        return problems + [f"expected one procedure that calls ShellExecuteW, found {starters}"]
    starter = starters[0]
    body = procs[starter][1]
    if not re.search(r'If ThisWorkbook\.Path = "" Then\s*\n\s*(MsgBox|Say)\b', body):
        problems.append("says nothing of an unsaved workbook (its Path is empty)")
    running = re.search(r"If (\w+)\(\) Then\s*\n\s*(MsgBox|Say|\w+)\b[^\n]*\n\s*Exit Sub", body)
    if not running or not re.search(r"OpenMutexW\(\w+, 0, StrPtr\(RUN_MUTEX\)\)", procs.get(running.group(1), (0, ""))[1]):
        problems.append("starts a second run while one is going (no look for the run's mutex)")
    else:
        # A modal box there keeps Excel from answering the run that is going: told on the
        # status bar instead, and taken back later.
        teller = procs.get(running.group(2), (0, ""))[1] if running.group(2) not in ("MsgBox", "Say") else "MsgBox"
        if "MsgBox" in teller or not re.search(r"Application\.StatusBar = ", teller):
            problems.append("tells a second click in a modal box (Excel stops answering the run going): use the status bar")
        elif not re.search(r"Application\.OnTime\b", teller):
            problems.append("leaves the second click's notice on the status bar for good")
    for name in [starter] + list(EXPECTED_MACROS):
        if name in procs and LOOP.search(procs[name][1]):
            problems.append(f"a macro has a loop (a Shell-and-poll wait) in {name}")
    if not re.search(r"ShellExecuteW\(Application\.Hwnd,", body):
        problems.append("starts Tarnivex.exe without Excel's window as its parent: a SmartScreen prompt hides behind Excel")
    if not re.search(r'SetEnvironmentVariableW StrPtr\("TARNIVEX_WORKBOOK"\), StrPtr\(ThisWorkbook\.FullName\)', body):
        problems.append("does not name the workbook in TARNIVEX_WORKBOOK (ThisWorkbook.FullName)")
    exe = re.search(r'Const EXE_NAME As String = "([^"]*)"', code)
    if not exe or exe.group(1) != "Tarnivex.exe" or "ThisWorkbook.Path" not in body:
        problems.append("does not start Tarnivex.exe from the workbook's folder")
    if not re.search(r"If Not \w+\(exePath\) Then\s*\n\s*(MsgBox|Say)\b", body):
        problems.append("shows no message when Tarnivex.exe is missing")
    shows = re.search(r"If Not (\w+)\(sheetName\) Then Exit Sub", body)
    shower = procs.get(shows.group(1), (0, ""))[1] if shows else ""
    if not (re.search(r"ThisWorkbook\.Worksheets\(sheetName\)", shower) and re.search(r"\.Activate\b", shower)):
        problems.append("does not activate the sheet it is given")
    elif not re.search(r"On Error (Resume Next|GoTo \w+)\s*\n[^\n]*ThisWorkbook\.Worksheets\(sheetName\)", shower):
        problems.append("looks up the sheet without On Error: a renamed sheet stops in Excel's debugger")
    if not re.search(r'SetEnvironmentVariableW StrPtr\("MY_NAME"\), 0\b', body):
        problems.append("never clears MY_NAME (the selection dialog would not open)")
    if not re.search(r'SetEnvironmentVariableW StrPtr\("MY_NAME"\), StrPtr\(target\)', body):
        problems.append("never sets MY_NAME to the target")
    if body.find("SetEnvironmentVariableW") > body.find("ShellExecuteW"):
        problems.append("starts the program before setting MY_NAME")

    call = re.compile(rf'^\s*{starter} "([^"]*)", "([^"]*)"\s*$', re.M)
    for macro, expected in EXPECTED_MACROS.items():
        if macro not in procs:
            continue
        calls = call.findall(procs[macro][1])
        if len(calls) != 1:
            problems.append(f"{macro} does not call {starter} once with a target and a sheet")
            continue
        target, sheet = calls[0]
        if expected is None:
            if target or sheet:
                problems.append(f"{macro} starts with MY_NAME {target!r}; the dialog needs it cleared")
            continue
        if target not in targets:
            problems.append(f"{macro} names {target!r}, which MY_NAME does not accept ({sorted(targets)})")
        if target != expected:
            problems.append(f"{macro} names {target!r}, not {expected!r}")
        if target in sheets and sheet != target:
            problems.append(f"{macro} refreshes {target} but shows {sheet!r} first")
        if sheet and sheet not in sheets:
            problems.append(f"{macro} shows {sheet!r}, not a sheet of the workbook")
    return problems


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = check(Path(sys.argv[1]).read_bytes(), Path(sys.argv[2]))
    for p in problems:
        print(f"{sys.argv[1]}: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
