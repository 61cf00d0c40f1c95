#!/usr/bin/env python3
"""The tables check accepts the tables as they are and refuses an English description, a
text with no Japanese, a table left unregistered and a registered table that is gone; the
language rule finds an English sentence before the detail and none within it.

usage: texts_test.py REPO-ROOT
"""
import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from texts import check, english_outside_detail  # noqa: E402

root = Path(sys.argv[1])
failures = 0

RULE = [
    # (what, a box's text, the English the rule must find, "" for none)
    ("a translated description", "ブックに「資産推移」という名前のシートがありません。シートの名前を確かめてください。", ""),
    ("names and terms in a sentence", "Yahoo Finance から断られました (HTTP 429)。unopkg add で追加してください。", ""),
    ("English only in the detail", "Excel の操作に失敗しました。\n詳細: running macro vq: Cannot run the macro", ""),
    ("an English description", "保有株管理 cannot be refreshed while the sheet 取引履歴 is active", "cannot be refreshed while"),
    ("English before the detail", "ドル円レートが取得できません！\nthe request failed\n詳細: HTTP 503", "the request failed"),
]
for what, text, english in RULE:
    found = english_outside_detail(text)
    ok = (found == "") if not english else english in found
    print(f"{'ok  ' if ok else 'FAIL'} {what}: {found!r}")
    failures += not ok


def variant(change) -> list:
    """The check's problems on a copy of the tables with `change(copy)` made."""
    with tempfile.TemporaryDirectory() as temp:
        copy = Path(temp)
        (copy / "tests/release").mkdir(parents=True)
        shutil.copy(root / "tests/release/text_tables.txt", copy / "tests/release")
        for header in (root / "src").rglob("messages.hpp"):
            target = copy / header.relative_to(root)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(header, target)
        change(copy)
        return check(copy)


def edit(path: str, old: str, new: str):
    def change(copy: Path):
        file = copy / path
        text = file.read_text(encoding="utf-8")
        assert old in text, old
        file.write_text(text.replace(old, new, 1), encoding="utf-8")
    return change


CASES = [
    ("the tables as they are", lambda copy: None, None),
    ("an English description",
     edit("src/workbook/messages.hpp", '"ブックに「{}」という名前のシートがありません。シートの名前を確かめてください。"',
          '"the workbook has no sheet named {}"'), "English sentence"),
    ("a text with no Japanese",
     edit("src/ui/messages.hpp", '"ウインドウを作れませんでした。ほかのプログラムを閉じてから、もう一度実行してください。"',
          '"Tarnivex: 0x80004005"'), "not Japanese"),

    ("a table left unregistered",
     lambda copy: (copy / "src/market/quotes").mkdir(parents=True) or (copy / "src/market/quotes/messages.hpp").write_text(
         'inline constexpr const char* kX = "接続できませんでした。";\n', encoding="utf-8"), "not listed"),
    ("a registered table gone", lambda copy: (copy / "src/ui/messages.hpp").unlink(), "missing"),
]
for what, change, word in CASES:
    problems = variant(change)
    ok = not problems if word is None else any(word in p for p in problems)
    print(f"{'ok  ' if ok else 'FAIL'} {what}: {problems[:2]}")
    failures += not ok

sys.exit(1 if failures else 0)
