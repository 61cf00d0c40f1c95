#!/usr/bin/env python3
"""The program's tables of texts (one header per layer, listed in text_tables.txt, and the
workbook module's messages) and the rules every box holds to, those of docs/ja/style.md
that a program can check:

- before its technical detail (from "詳細: " to the end) a box holds no English sentence,
  that is three or more Latin words in a row;
- Windows' katakana (フォルダー, サーバー, ユーザー, コンピューター, ブラウザー; プロキシ, メモリ) and one
  window word (ウインドウ);
- full-width parentheses （） inside a Japanese sentence: a half-width one belongs to the
  detail only;
- the guide is named 使い方ガイド;
- no phrase the style forbids (「時間をおいて」, 「しばらく待って」, 「引けません」), and one word for
  each thing (問い合わせ, ブラウザーの名乗り, 答え, ティッカー, タイム ゾーン, ステータス バー).

The Basic modules' messages (the workbook's buttons, the office extension's menu), the
reason/advice pairs of the failure table and the guide's prose are held to the same rules;
`--help` fits 78 columns, an East Asian wide character counting as two.

Run alone, it checks the tables: each is registered, each text is Japanese and holds to
the rules. Each problem names the table, the text's name, the rule and the text.

usage: texts.py REPO-ROOT   (prints each problem; status 1 when any)
"""
import html
import re
import sys
import unicodedata
from pathlib import Path

DETAIL = "詳細: "
ENGLISH_SENTENCE = re.compile(r"[A-Za-z][A-Za-z']*(?:[ ,;:]+[A-Za-z][A-Za-z']*){2,}")
JAPANESE = re.compile(r"[\u3040-\u30ff\u4e00-\u9fff]")


# (what the rule finds, what docs/ja/style.md writes instead)
KATAKANA = [
    (re.compile(r"フォルダ(?!ー)"), "フォルダー"),
    (re.compile(r"サーバ(?!ー)"), "サーバー"),
    (re.compile(r"ユーザ(?!ー)"), "ユーザー"),
    (re.compile(r"コンピュータ(?!ー)"), "コンピューター"),
    (re.compile(r"ブラウザ(?!ー)"), "ブラウザー"),
    (re.compile(r"プロキシー"), "プロキシ"),
    (re.compile(r"メモリー"), "メモリ"),
    (re.compile(r"ウィンドウ"), "ウインドウ"),
]
# (what the rule finds, what docs/ja/style.md says instead)
FORBIDDEN = [
    (re.compile(r"時間をおいて"), "「30 分から 1 時間ほど待って」"),
    (re.compile(r"しばらく待って"), "「30 分から 1 時間ほど待って」"),
    (re.compile(r"引け(?:ませ|な)"), "「サーバーが見つからない」"),
]
# One word for each thing: (what the rule finds, the word docs/ja/style.md chose).
WORDS = [
    (re.compile(r"リクエスト"), "問い合わせ"),
    (re.compile(r"ブラウザー名|ブラウザーとしての名乗り"), "ブラウザーの名乗り"),
    (re.compile(r"応答(?![しな])"), "答え"),
    (re.compile(r"銘柄のコード"), "ティッカー"),
    (re.compile(r"タイムゾーン"), "タイム ゾーン"),
    (re.compile(r"ステータスバー"), "ステータス バー"),
]
GUIDE_NAME = re.compile(r"(?<!使い方)ガイド")
HALF_WIDTH_PARENTHESIS = re.compile(r"[()]")
SHEET_COPY = re.compile(r" \(\d+\)(?=」)")
MODULE = "src/app/windows/vba/Tarnivex.bas"
# The office extension's menu, in Basic inside XML: its own box when tarnivex cannot start.
MENU = "src/app/linux/extension/Tarnivex/Menu.xba"
GUIDE = "docs/ja/guide.md"
USAGE = "src/app/linux/usage.hpp"
USAGE_COLUMNS = 78


def columns(line: str) -> int:
    """The columns a terminal gives a line: two for an East Asian wide or full-width character."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)


def guide_prose(path: Path) -> list:
    """(line number, text) of the guide's prose: outside code blocks, without inline code, link
    targets and HTML comments, where the rules of a sentence hold."""
    found = []
    in_code = False
    in_front = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if number == 1 and line == "---":
            in_front = True
            continue
        if in_front:
            in_front = line != "---"
            continue
        if line.lstrip().startswith("```"):
            in_code = not in_code
            continue
        if in_code:
            continue
        line = re.sub(r"`[^`]*`", "", line)
        line = re.sub(r"\]\([^)]*\)", "]", line)
        line = re.sub(r"<!--.*?-->", "", line)
        found.append((number, line))
    return found


def module_strings(path: Path) -> dict:
    """A Basic module's messages: each `Private Const MSG_X As String = "..."`."""
    text = path.read_text(encoding="utf-8")
    if path.suffix == ".xba":
        text = html.unescape(text)
    return {name: value.replace('""', '"')
            for name, value in re.findall(r'Const (MSG_\w+) As String = "((?:[^"]|"")*)"', text)}


def style_problems(text: str, in_guide: bool = False) -> list:
    """What a text breaks of the style's checkable rules, each as a short phrase. The guide may
    call itself このガイド."""
    sentence = text.split(DETAIL, 1)[0]
    found = []
    for wrong, right in KATAKANA:
        for match in wrong.finditer(sentence):
            found.append(f"writes 「{match.group(0)}」 where the style writes 「{right}」")
    for wrong, right in FORBIDDEN:
        for match in wrong.finditer(sentence):
            found.append(f"says 「{match.group(0)}」, a phrase the style forbids (it says {right})")
    for wrong, right in WORDS:
        for match in wrong.finditer(sentence):
            found.append(f"writes 「{match.group(0)}」 where the style's one word is 「{right}」")
    if not in_guide and GUIDE_NAME.search(sentence):
        found.append("names the guide otherwise than 「使い方ガイド」")
    # A copy of a sheet is named as Excel names it: 「保有株管理 (2)」.
    if JAPANESE.search(sentence) and HALF_WIDTH_PARENTHESIS.search(SHEET_COPY.sub("", sentence)):
        found.append("has a half-width parenthesis in its Japanese sentence (（） there; () only after 「詳細: 」)")
    return found


def cpp_strings(path: Path) -> dict:
    """Each `constexpr const char* kName = "..." "...";` of a header, its pieces joined."""
    text = path.read_text(encoding="utf-8")
    found = {}
    for name, body in re.findall(r"constexpr const char\* (k\w+) =\s*((?:\"(?:[^\"\\]|\\.)*\"\s*)+);", text):
        pieces = re.findall(r'"((?:[^"\\]|\\.)*)"', body)
        found[name] = "".join(pieces).encode().decode("unicode_escape").encode("latin-1").decode("utf-8")
    # The market's table: {Failure::kind, "name", "sentence" "..."}, each found by its kind.
    for name, body in re.findall(r"\{Failure::(\w+),\s*\"[^\"]*\",\s*((?:\"(?:[^\"\\]|\\.)*\"\s*)+)\}", text):
        pieces = re.findall(r'"((?:[^"\\]|\\.)*)"', body)
        found["Failure::" + name] = "".join(pieces).encode().decode("unicode_escape").encode("latin-1").decode("utf-8")
    # The failure table: {FailureKind::kind, "reason" "...", "advice" "..."}, the pair as one
    # text (the boxes show the reason, then the advice), and each half by itself.
    string = r'(?:"(?:[^"\\]|\\.)*"\s*)+'
    for name, reason, advice in re.findall(r"\{FailureKind::(\w+),\s*(" + string + r"),\s*(" + string + r")\}", text):
        halves = ["".join(re.findall(r'"((?:[^"\\]|\\.)*)"', part)).encode().decode("unicode_escape")
                  .encode("latin-1").decode("utf-8") for part in (reason, advice)]
        found["FailureKind::" + name + ".reason"] = halves[0]
        found["FailureKind::" + name + ".advice"] = halves[1]
    return found


def registered(root: Path) -> list:
    lines = (root / "tests/release/text_tables.txt").read_text(encoding="utf-8").splitlines()
    return [line.strip() for line in lines if line.strip() and not line.startswith("#")]


def tables(root: Path) -> dict:
    """{header path: {name: text}} of every registered table."""
    return {path: cpp_strings(root / path) for path in registered(root)}


def english_outside_detail(text: str) -> str:
    """The first English sentence before the detail, or ""."""
    found = ENGLISH_SENTENCE.search(text.split(DETAIL, 1)[0])
    return found.group(0) if found else ""


def check(root: Path) -> list:
    problems = []
    listed = registered(root)
    for header in sorted(p.relative_to(root).as_posix() for p in (root / "src").rglob("messages.hpp")):
        if header not in listed:
            problems.append(f"{header} is a table of texts not listed in text_tables.txt")
    for path in listed:
        if not (root / path).is_file():
            problems.append(f"{path} is listed in text_tables.txt but missing")
            continue
        texts = cpp_strings(root / path)
        if not texts:
            problems.append(f"{path} holds no text")
        for name, text in texts.items():
            if name == "kFatalTitle":
                continue  # the program's name, the title of the fatal box
            if not JAPANESE.search(text):
                problems.append(f"{path}: {name} is not Japanese: {text!r}")
            if english := english_outside_detail(text):
                problems.append(f"{path}: {name} holds the English sentence {english!r}")
            for problem in style_problems(text):
                problems.append(f"{path}: {name} {problem}: {text!r}")
    for module in (MODULE, MENU):
        if not (root / module).is_file():
            continue
        for name, text in module_strings(root / module).items():
            for problem in style_problems(text):
                problems.append(f"{module}: {name} {problem}: {text!r}")
    if (root / GUIDE).is_file():
        for number, line in guide_prose(root / GUIDE):
            for problem in style_problems(line, in_guide=True):
                problems.append(f"{GUIDE}:{number} {problem}: {line.strip()!r}")
    if (root / USAGE).is_file():
        for name, text in cpp_strings(root / USAGE).items():
            for line in text.split("\n"):
                if columns(line) > USAGE_COLUMNS:
                    problems.append(f"{USAGE}: {name} has a line of {columns(line)} columns, more than {USAGE_COLUMNS}: {line!r}")
    return problems


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = check(Path(sys.argv[1]))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
