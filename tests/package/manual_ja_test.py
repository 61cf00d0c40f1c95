#!/usr/bin/env python3
"""The rendered page's check finds each way a Japanese line can break badly, and passes
lines that break well.

usage: manual_ja_test.py
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from manual_ja import problems  # noqa: E402

CASES = [
    # (what, rendered lines, a word the problem must hold, "" for none)
    ("lines that break well", ["       結果を", "       メッセージで知らせます。", "       Calc に加える", "       「株価更新」メニュー"], ""),
    ("a small kana at a line start", ["       結果をメ", "       ッセージで知らせます。"], "starts with 「ッ」"),
    ("a long-vowel mark at a line start", ["       「株価更新」メニュ", "       ーはそうしてから"], "starts with 「ー」"),
    ("a comma at a line start", ["       保有株管理", "       、損益管理"], "starts with 「、」"),
    ("the menu's name cut", ["       Calc に加える 株", "       価更新 メニュー"], "cut 「株価更新」"),
    ("a sheet's name cut", ["       保有株管理、買い", "       ウォッチ、売りウォッチ"], "cut 「買いウォッチ」"),
    ("a space after a comma", ["       保有株管理、 損益管理"], "stray space"),
    ("a space between Japanese words", ["       加える 株価更新 メニュー"], "stray space"),
    ("spaces beside Latin words", ["       Calc に加える「株価更新」メニュー、Velmora の株価"], ""),
]
failures = 0
for what, lines, word in CASES:
    found = problems(lines)
    ok = not found if not word else any(word in f for f in found)
    print(f"{'ok  ' if ok else 'FAIL'} {what}: {found}")
    failures += not ok
sys.exit(1 if failures else 0)
