#!/usr/bin/env python3
"""Checks the Japanese guide as the release ships it: every screenshot the guide names is
in the repository and embedded in the one HTML file (the HTML loads nothing from
elsewhere), every text the program shows (every text of every layer's table, on both platforms) is
quoted exactly as the program's code has it, every description of a failure it explains is
one the program gives, the Linux part says how to install and start it, and the module
printed in the guide is the module shipped.

usage: check_guide.py GUIDE.html REPO-ROOT   (prints each problem; status 1 when any)
"""
import base64
import html
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from texts import cpp_strings, tables  # noqa: E402


# Texts of the tables the guide need not quote: the detail's marker, and the fatal box's
# title, which the guide shows with the version.
NOT_QUOTED = {"kDetail", "kFatalTitle"}
# The in-memory host's table: it serves the tests and the demo, never a user's workbook.
NOT_SHOWN_TO_USERS = {"src/workbook/memory/messages.hpp"}


def first_sentence(line: str) -> str:
    """What the guide must quote of one line of a text: its first sentence, each "{}" in it
    standing for whatever the guide puts there (a sheet's name, a cell)."""
    return re.split(r"(?<=[。！])", line, maxsplit=1)[0].strip()


def quoted(sentence: str, text: str) -> bool:
    """Whether the page as read holds the sentence, with anything short in each hole."""
    pieces = [re.escape(" ".join(piece.split())) for piece in sentence.split("{}")]
    return re.search(".{1,40}?".join(pieces), text) is not None


def shown_texts(root: Path) -> list:
    """What a person reads on the program's windows and boxes, one line at a time: every
    text of every table, and the windows' own texts."""
    texts = []
    for path, table in tables(root).items():
        if path in NOT_SHOWN_TO_USERS:
            continue
        for name, value in table.items():
            if name in NOT_QUOTED:
                continue
            texts += [first_sentence(line) for line in value.split("\n") if line.strip()]
    for name, value in cpp_strings(root / "src/ui/layout.hpp").items():
        texts += [line for line in value.split("\n") if line]
    layout = (root / "src/ui/layout.hpp").read_text(encoding="utf-8")
    texts += re.findall(r'\{\d, "([^"]+)"\}', layout)  # the dialog's choices
    return [t for t in texts if t]


def linux_facts(root: Path) -> list:
    """What the guide's Linux part must say, each as the reader must type or see it: the
    package's install and the extension's, the menu and each of its entries, the clock."""
    menu = re.findall(r'oor:name="Title" oor:type="xs:string"><value>([^<]+)</value>',
                      (root / "src/app/linux/extension/Addons.xcu").read_text(encoding="utf-8"))
    return ["sudo apt install ./tarnivex_", "unopkg add /usr/share/tarnivex/tarnivex.oxt", "TZ=Asia/Tokyo",
            "/usr/share/doc/tarnivex/guide-ja.html", "man -L ja tarnivex", "マクロのセキュリティ"] + menu


def check(page: str, root: Path) -> list:
    problems = []
    guide_md = root / "docs/ja/guide.md"
    source = guide_md.read_text(encoding="utf-8")
    images = re.findall(r"!\[[^\]]*\]\(([^)\s]+)\)", source)
    if not images:
        problems.append("the guide names no screenshot")
    embedded = set(re.findall(r'<img [^>]*src="data:image/png;base64,([^"]+)"', page))
    for image in images:
        path = (guide_md.parent / image).resolve()
        if not path.is_file():
            problems.append(f"screenshot {image} is not in the repository")
            continue
        if base64.b64encode(path.read_bytes()).decode() not in embedded:
            problems.append(f"screenshot {image} is not embedded in the HTML")
    if len(embedded) != len(set(images)):
        problems.append(f"{len(embedded)} images embedded, the guide names {len(set(images))}")
    for ref in re.findall(r'<(?:img|script|link)\b[^>]*(?:src|href)="(?!data:)([^"]+)"', page):
        problems.append(f"the HTML loads {ref} from outside itself")

    # As a reader sees the page: pandoc wraps long lines where the text has a space.
    text = " ".join(html.unescape(re.sub(r"<[^>]+>", "", page)).split())
    for shown in shown_texts(root):
        if not quoted(shown, text):
            problems.append(f"the program shows {shown!r}; the guide does not quote it")
    for fact in linux_facts(root):
        if fact not in text:
            problems.append(f"the guide's Linux part does not say {fact!r}")

    # The program's descriptions the guide explains (in bold, in 「」) are the program's own.
    code = "\n".join(p.read_text(encoding="utf-8") for p in sorted((root / "src").rglob("*.[ch]pp")))
    for bold in re.findall(r"\*\*[^*]*?\*\*", source):
        for description in re.findall(r"「([ -~]+)」", bold):
            if description not in code:
                problems.append(f"the guide explains {description!r}, which the program never says")

    module = (root / "src/app/windows/vba/Tarnivex.bas").read_text(encoding="utf-8")
    blocks = [html.unescape(re.sub(r"<[^>]+>", "", b)) for b in re.findall(r"<pre[^>]*><code[^>]*>(.*?)</code></pre>", page, re.S)]
    if not any(b.strip("\n") == module.strip("\n") for b in blocks):
        problems.append("the module printed in the guide differs from src/app/windows/vba/Tarnivex.bas")
    return problems


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = check(Path(sys.argv[1]).read_text(encoding="utf-8"), Path(sys.argv[2]))
    for p in problems:
        print(f"{sys.argv[1]}: {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
