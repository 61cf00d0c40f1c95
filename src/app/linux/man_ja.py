#!/usr/bin/env python3
"""Makes the Japanese manual page groff can fill: Japanese has no spaces, so groff would
find no place to break a long line ("can't break line") and would put a space wherever a
sentence goes on to the next source line. Adds a break point (\\:) after each Japanese
character that may end a line, and joins a source line that ends in Japanese text to the
next text line without a space (\\c); the source stays readable. A line never starts with a
small kana, a long-vowel mark or closing punctuation, a katakana word is not cut, and nor is
a word of NO_BREAK_WORDS (the menu's and the sheets' names), and no space follows 。 or 、. Font escapes (\\fB ... \\fR) inside a sentence
count as nothing when deciding.

usage: man_ja.py SOURCE OUTPUT
"""
import re
import sys

NO_BREAK_AFTER = set("「『（(")
NO_BREAK_BEFORE = set("、。」』）)！？ー・々ゝゞヽヾ") | set("ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ")
NO_BREAK_WORDS = ["株価更新", "保有株管理", "損益管理", "買いウォッチ", "売りウォッチ", "ティッカー一覧"]
# After these a sentence goes on with no space, whatever starts the next source line.
NO_SPACE_AFTER = set("、。」』）")
FONT = re.compile(r"\\f[BIRP]")


def japanese(c: str) -> bool:
    return ord(c) > 0x2E80


def katakana(c: str) -> bool:
    return "\u30a0" <= c <= "\u30ff"


def with_breaks(line: str) -> str:
    # What a reader sees, and where each seen character stands in the line.
    seen, at = [], []
    i = 0
    while i < len(line):
        if FONT.match(line, i):
            i += 3
            continue
        seen.append(line[i])
        at.append(i)
        i += 1
    kept = set()  # seen positions after which no break may go
    text = "".join(seen)
    for word in NO_BREAK_WORDS:
        for m in re.finditer(re.escape(word), text):
            kept.update(range(m.start(), m.end() - 1))
    breaks = set()
    for k, c in enumerate(seen):
        following = seen[k + 1] if k + 1 < len(seen) else ""
        if not japanese(c) or c in NO_BREAK_AFTER or following in NO_BREAK_BEFORE or following == " ":
            continue
        if k in kept or (katakana(c) and following and katakana(following)):
            continue
        breaks.add(at[k])
    return "".join(c + ("\\:" if i in breaks else "") for i, c in enumerate(line))


def visible(line: str) -> str:
    return FONT.sub("", line)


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
        shown, next_shown = visible(line), visible(following)
        if text and shown and japanese(shown[-1]) and next_shown and not following.startswith(".") and \
                (japanese(next_shown[0]) or shown[-1] in NO_SPACE_AFTER):
            made = made.removesuffix("\\:") + "\\c"
        out.append(made)
    open(output, "w", encoding="utf-8").write("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
