#!/usr/bin/env python3
"""Reads the Japanese manual page as man renders it (at 80 columns) and prints each line a
Japanese reader would stumble on: a line that starts with a small kana, a long-vowel mark
or closing punctuation (groff cut a word or a sentence there), a name cut across two lines
(「株価更新」, the sheets'), and a stray space beside Japanese punctuation or between two
Japanese characters (a bold word set on a line of its own).

usage: man ... | manual_ja.py   (status 1 when any)
"""
import re
import sys

STARTS_BADLY = set("、。」』）)！？ー・々") | set("ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ")
WHOLE = ["株価更新", "保有株管理", "損益管理", "買いウォッチ", "売りウォッチ", "ティッカー一覧"]
JA = "\u3040-\u30ff\u4e00-\u9fff"
STRAY_SPACE = re.compile(rf"[、。「（] | [」）、。]|[{JA}] [{JA}]")


def problems(lines: list) -> list:
    found = []
    for i, line in enumerate(lines):
        body = line.strip()
        if body and body[0] in STARTS_BADLY:
            found.append(f"line {i + 1} starts with 「{body[0]}」: {line.strip()!r}")
        if STRAY_SPACE.search(body):
            found.append(f"line {i + 1} has a stray space: {body!r}")
        if i + 1 < len(lines):
            tail, head = body[-6:], lines[i + 1].strip()[:6]
            for word in WHOLE:
                joined = tail + head
                at = joined.find(word)
                if at != -1 and at < len(tail) < at + len(word):
                    found.append(f"lines {i + 1}-{i + 2} cut 「{word}」: {body[-8:]!r} / {lines[i + 1].strip()[:8]!r}")
    return found


def main() -> int:
    found = problems(sys.stdin.read().split("\n"))
    for f in found:
        print(f)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
