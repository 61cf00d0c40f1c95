#!/usr/bin/env python3
"""The guide check accepts the guide as the release renders it and refuses a page whose
screenshot is linked instead of embedded or missing, one that misquotes a box, and one
whose printed module is not the shipped one.

usage: check_guide_test.py REPO-ROOT
"""
import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from refusals import run_cases  # noqa: E402
from check_guide import check  # noqa: E402

root = Path(sys.argv[1])
page = subprocess.run(
    ["pandoc", "--standalone", "--self-contained", f"--resource-path={root / 'docs/ja'}", "-f", "markdown-smart+east_asian_line_breaks",
     "-t", "html5", "--metadata", "pagetitle=guide", str(root / "docs/ja/guide.md")],
    check=True, capture_output=True, text=True).stdout

first_image = re.search(r'src="data:image/png;base64,[^"]+"', page).group(0)
CASES = [
    ("a screenshot linked, not embedded", page.replace(first_image, 'src="../screenshots/windows-dialog.png"', 1),
     "loads"),
    ("a screenshot left out", page.replace(first_image, 'src="data:image/png;base64,AAAA"', 1), "not embedded"),
    ("the closing box misquoted", page.replace("終了しました", "終了しましだ"), "終了しました"),
    ("the dialog's label misquoted", page.replace("更新するシートを選んでください", "更新するシートを選択してください"),
     "更新するシートを選んでください"),
    ("a line of the refusal missing", page.replace("ウインドウで更新したいシートを選択して", "", 1), "ウインドウ"),
    ("the printed module differs", page.replace("SW_SHOWNORMAL", "SW_SHOWMINIMIZED"), "module"),
]

sys.exit(run_cases(check, root, "the guide as rendered", page, CASES))
