#!/usr/bin/env python3
"""Checks the Japanese guide as the release ships it: every screenshot the guide names is
in the repository and embedded in the one HTML file (the HTML loads nothing from
elsewhere), every text the program shows is quoted exactly as the program's code has it,
every description of a failure it explains is one the program gives, and the module
printed in the guide is the module shipped.

usage: check_guide.py GUIDE.html REPO-ROOT   (prints each problem; status 1 when any)
"""
import base64
import html
import re
import sys
from pathlib import Path


def cpp_strings(path: Path) -> dict:
    """Each `constexpr const char* kName = "..." "...";` of a header, its pieces joined."""
    text = path.read_text(encoding="utf-8")
    found = {}
    for name, body in re.findall(r"constexpr const char\* (k\w+) =\s*((?:\"(?:[^\"\\]|\\.)*\"\s*)+);", text):
        pieces = re.findall(r'"((?:[^"\\]|\\.)*)"', body)
        found[name] = "".join(pieces).encode().decode("unicode_escape").encode("latin-1").decode("utf-8")
    return found


def shown_texts(root: Path) -> list:
    """What a person reads on the program's windows and boxes, one line at a time."""
    texts = []
    for header in ("src/launcher/messages.hpp", "src/ui/layout.hpp"):
        for name, value in cpp_strings(root / header).items():
            if name in ("kFatalTitle", "kUnsupportedSheet"):
                continue  # the fatal box carries the version; the sheet text is a description
            texts += [line for line in value.split("\n") if line]
    layout = (root / "src/ui/layout.hpp").read_text(encoding="utf-8")
    texts += re.findall(r'\{\d, "([^"]+)"\}', layout)  # the dialog's choices
    return texts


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
        if " ".join(shown.split()) not in text:
            problems.append(f"the program shows {shown!r}; the guide does not quote it")

    # The program's descriptions the guide explains (in bold, in 「」) are the program's own.
    code = "\n".join(p.read_text(encoding="utf-8") for p in sorted((root / "src").rglob("*.[ch]pp")))
    for quoted in re.findall(r"\*\*[^*]*?\*\*", source):
        for description in re.findall(r"「([ -~]+)」", quoted):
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
