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


def render(markdown: str) -> str:
    """The guide's text as the release renders it."""
    return subprocess.run(
        ["pandoc", "--standalone", "--self-contained", f"--resource-path={root / 'docs/ja'}", "-f",
         "markdown-smart+east_asian_line_breaks", "-t", "html5", "--metadata", "pagetitle=guide"],
        input=markdown, check=True, capture_output=True, text=True).stdout


source = (root / "docs/ja/guide.md").read_text(encoding="utf-8")
page = render(source)

first_image = re.search(r'src="data:image/png;base64,[^"]+"', page).group(0)
CASES = [
    ("a screenshot linked, not embedded", page.replace(first_image, 'src="../screenshots/windows-dialog.png"', 1),
     "loads"),
    ("a screenshot left out", page.replace(first_image, 'src="data:image/png;base64,AAAA"', 1), "not embedded"),
    ("the closing box misquoted", page.replace("終了しました", "終了しましだ"), "終了しました"),
    ("the dialog's label misquoted", page.replace("更新するシートを選んでください", "更新するシートを選択してください"),
     "更新するシートを選んでください"),
    ("a line of the refusal missing", page.replace("ウインドウで更新したいシートを選択して", "", 1), "ウインドウ"),
    ("the printed module differs", page.replace("ShellExecuteW", "ShellExecuteA"), "module"),
    ("a Windows description unexplained", page.replace("Excel が操作を受け付けませんでした。", "Excel が忙しいとき。"),
     "Excel が操作を受け付けませんでした。"),
    ("a Linux description unexplained", page.replace("LibreOffice に接続できませんでした。", "接続できないとき。"),
     "LibreOffice に接続できませんでした。"),
    ("a description with a sheet's name misquoted",
     page.replace("シートがいっぱいで、記録の行を加えられません。", "シートが満杯です。"), "シートがいっぱいで"),
    ("the second run's box unexplained", page.replace("株価の更新はすでに実行中です。", ""),
     "株価の更新はすでに実行中です。"),
    ("Linux's refusal unexplained", page.replace("Calc の「株価更新」メニューから更新したいシートを選んでください。", ""),
     "株価更新」メニュー"),
    # Code blocks come out in highlighted pieces: these are left out of the guide's source.
    ("the extension's install left out", render(source.replace("unopkg add /usr/share/tarnivex/tarnivex.oxt", "unopkg")),
     "unopkg add"),
    ("a menu entry left out", page.replace("更新選択…", "更新選択"), "更新選択…"),
    ("Japan time left out", render(source.replace("TZ=Asia/Tokyo", "TZ")), "TZ=Asia/Tokyo"),
]


sys.exit(run_cases(check, root, "the guide as rendered", page, CASES))
