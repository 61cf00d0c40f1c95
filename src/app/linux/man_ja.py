#!/usr/bin/env python3
"""Makes the Japanese manual page groff can fill: Japanese has no spaces, so groff would
find no place to break a long line ("can't break line") and would put a space wherever a
sentence goes on to the next source line. Adds a break point (\\:) after each Japanese
character that may end a line, and joins a source line that ends in Japanese text to the
next text line without a space (\\c); the source stays readable.

usage: man_ja.py SOURCE OUTPUT
"""
import sys

NO_BREAK_AFTER = set("「『（(")
NO_BREAK_BEFORE = set("、。」』）)！？ー・")


def japanese(c: str) -> bool:
    return ord(c) > 0x2E80


def with_breaks(line: str) -> str:
    out = []
    for i, c in enumerate(line):
        out.append(c)
        following = line[i + 1] if i + 1 < len(line) else ""
        if japanese(c) and c not in NO_BREAK_AFTER and following not in NO_BREAK_BEFORE and following != " ":
            out.append("\\:")
    return "".join(out)


def main() -> int:
    source, output = sys.argv[1], sys.argv[2]
    lines = open(source, encoding="utf-8").read().split("\n")
    out = []
    for i, line in enumerate(lines):
        text = not line.startswith(".") and not line.startswith("'")
        if line.startswith(".TH") or not line:
            out.append(line)
            continue
        made = with_breaks(line)
        following = lines[i + 1] if i + 1 < len(lines) else ""
        if text and japanese(line[-1]) and following and not following.startswith(".") and japanese(following[0]):
            made = made.removesuffix("\\:") + "\\c"
        out.append(made)
    open(output, "w", encoding="utf-8").write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
