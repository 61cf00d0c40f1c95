#!/usr/bin/python3
"""The buttons' module finds Tarnivex.exe beside a workbook that OneDrive syncs: its
LocalFolder function, exactly as shipped, run in a real LibreOffice Basic in VBA mode (no
VBA runs here, and LibreOffice's Basic is the nearest interpreter of the language), with
the environment OneDrive gives a Windows session.

  vba_local_folder_test.py REPO-ROOT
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

CONSUMER = "C:\\Users\\太郎\\OneDrive"
COMMERCIAL = "C:\\Users\\太郎\\OneDrive - Contoso"

# (ThisWorkbook.Path, the folder where the module looks for Tarnivex.exe)
CASES = [
    ("C:\\Users\\太郎\\Documents", "C:\\Users\\太郎\\Documents"),
    ("\\\\server\\share\\株", "\\\\server\\share\\株"),
    ("https://d.docs.live.net/4a2b9c", CONSUMER),
    ("https://d.docs.live.net/4a2b9c/ドキュメント", CONSUMER + "\\ドキュメント"),
    ("https://d.docs.live.net/4a2b9c/ドキュメント/My%20Stocks", CONSUMER + "\\ドキュメント\\My Stocks"),
    ("HTTPS://D.DOCS.LIVE.NET/4a2b9c/株", CONSUMER + "\\株"),
    # Written as UTF-8 bytes, %xx each: decoded whole, not only %20.
    ("https://d.docs.live.net/4a2b9c/%E6%A0%AA/%E6%8A%95%E8%B3%87%202026", CONSUMER + "\\株\\投資 2026"),
    ("https://d.docs.live.net/4a2b9c/%F0%A0%AE%B7%E7%94%B0%20Jos%C3%A9", CONSUMER + "\\𠮷田 José"),
    ("https://d.docs.live.net/4a2b9c/50%25%20%2B%20%23%26", CONSUMER + "\\50% + #&"),
    ("https://d.docs.live.net/4a2b9c/%e6%a0%aa", CONSUMER + "\\株"),
    # Not UTF-8, or not an escape at all: left as written.
    ("https://d.docs.live.net/4a2b9c/%E6%A0x%ZZ%2", CONSUMER + "\\%E6%A0x%ZZ%2"),
    ("https://d.docs.live.net/4a2b9c/%C0%AF%ED%A0%80", CONSUMER + "\\%C0%AF%ED%A0%80"),
    ("https://contoso-my.sharepoint.com/personal/taro_contoso_com/Documents", COMMERCIAL),
    ("https://contoso-my.sharepoint.com/personal/taro_contoso_com/Documents/投資/2026",
     COMMERCIAL + "\\投資\\2026"),
    # Not a OneDrive that syncs to this PC: left as it is, and the module says it is not there.
    ("https://contoso-my.sharepoint.com/personal/taro_contoso_com/Shared", "https://contoso-my.sharepoint.com/personal/taro_contoso_com/Shared"),
    ("https://contoso.sharepoint.com/sites/team/Shared Documents", "https://contoso.sharepoint.com/sites/team/Shared Documents"),
    ("http://d.docs.live.net/4a2b9c/x", "http://d.docs.live.net/4a2b9c/x"),
]


def local_folder_source():
    """LocalFolder and the functions it calls, as shipped; the environment read by
    LibreOffice's Environ (the process's own, in UTF-8) where the module asks Windows'
    GetEnvironmentVariableW."""
    module = (ROOT / "src/app/windows/vba/Tarnivex.bas").read_text(encoding="utf-8")
    parts = []
    for name in ("LocalFolder", "UrlDecoded", "IsEscape", "Utf8Text"):
        found = re.search(r"^Private Function %s\(.*?^End Function$" % name, module, re.M | re.S)
        if not found:
            sys.exit("Tarnivex.bas has no %s function" % name)
        parts.append(found.group(0))
    if not re.search(r"^Private Function EnvironmentValue\(ByVal name As String\) As String$", module, re.M):
        sys.exit("Tarnivex.bas has no EnvironmentValue function")
    parts.append("Private Function EnvironmentValue(ByVal name As String) As String\n"
                 "    EnvironmentValue = Environ(name)\nEnd Function")
    return "\n\n".join(parts)


def main():
    os.environ["OneDriveConsumer"] = CONSUMER
    os.environ["OneDriveCommercial"] = COMMERCIAL
    os.environ.pop("OneDrive", None)
    state = os.path.join(tempfile.mkdtemp(prefix="tarnivex-vba-"), "office.state")
    failures = []
    office.start(state)
    try:
        desktop = office.desktop(office.read_state(state)["connection"])
        hidden = PropertyValue()
        hidden.Name, hidden.Value = "Hidden", True
        doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
        libraries = doc.BasicLibraries
        if not libraries.hasByName("Standard"):
            libraries.createLibrary("Standard")
        code = ("Option VBASupport 1\nOption Explicit\n\n" + local_folder_source() +
                "\n\nPublic Function Check(ByVal folder As String) As String\n"
                "    Check = LocalFolder(folder)\nEnd Function\n")
        libraries.getByName("Standard").insertByName("OneDriveCheck", code)
        script = doc.getScriptProvider().getScript(
            "vnd.sun.star.script:Standard.OneDriveCheck.Check?language=Basic&location=document")
        for folder, expected in CASES:
            got = script.invoke((folder,), (), ())[0]
            if got != expected:
                failures.append("%s: looked in %r, expected %r" % (folder, got, expected))
        doc.close(True)
    finally:
        office.stop(state)
    for f in failures:
        print("FAIL " + f)
    print("%d of %d cases as expected" % (len(CASES) - len(failures), len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
