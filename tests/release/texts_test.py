#!/usr/bin/env python3
"""The tables check accepts the tables as they are and refuses an English description, a
text with no Japanese, a table left unregistered, a registered table that is gone, and a
text or a module message that breaks the style's checkable rules (katakana, half-width
parentheses in a sentence, the guide's name), naming the table and the text; the language
rule finds an English sentence before the detail and none within it.

usage: texts_test.py REPO-ROOT
"""
import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from texts import check, english_outside_detail, style_problems  # noqa: E402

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

STYLE = [
    # (what, a box's text, a word the problem found must hold, "" for none)
    ("Windows' katakana", "フォルダーを開けませんでした。プロキシの設定を確かめてください。", ""),
    ("フォルダ without its long vowel", "同じフォルダに置いてください。", "「フォルダー」"),
    ("サーバ without its long vowel", "サーバに接続できません。", "「サーバー」"),
    ("ユーザ without its long vowel", "ユーザ名を確かめてください。", "「ユーザー」"),
    ("コンピュータ without its long vowel", "このコンピュータでは使えません。", "「コンピューター」"),
    ("ブラウザ without its long vowel", "ブラウザで開いてください。", "「ブラウザー」"),
    ("プロキシ with a long vowel", "プロキシーが止めています。", "「プロキシ」"),
    ("メモリ with a long vowel", "メモリーが足りません。", "「メモリ」"),
    ("the other window word", "ウィンドウを閉じてください。", "「ウインドウ」"),
    ("the guide by another name", "利用ガイドのとおり設定してください。", "使い方ガイド"),
    ("the guide by its name", "使い方ガイドの「連絡先と新しい版」をご覧ください。", ""),
    ("a half-width parenthesis in a sentence", "画面 (ディスプレイ) が見つかりません。", "half-width"),
    ("full-width parentheses in a sentence", "画面（ディスプレイ）が見つかりません。", ""),
    ("half-width parentheses in the detail only", "Excel の操作に失敗しました。\n詳細: Run (0x800A03EC)", ""),
    ("a katakana slip in the detail only", "接続できません。\n詳細: フォルダ /tmp (mode 0755)", ""),
]
for what, text, word in STYLE:
    found = style_problems(text)
    ok = not found if not word else any(word in f for f in found)
    print(f"{'ok  ' if ok else 'FAIL'} {what}: {found}")
    failures += not ok


def variant(change) -> list:
    """The check's problems on a copy of the tables with `change(copy)` made."""
    with tempfile.TemporaryDirectory() as temp:
        copy = Path(temp)
        (copy / "tests/release").mkdir(parents=True)
        shutil.copy(root / "tests/release/text_tables.txt", copy / "tests/release")
        for header in list((root / "src").rglob("messages.hpp")) + [root / "src/app/windows/vba/Tarnivex.bas",
                                                                   root / "src/app/linux/extension/Tarnivex/Menu.xba",
                                                                   root / "src/app/linux/usage.hpp",
                                                                   root / "docs/ja/guide.md"]:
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
    # Each names the table and the text, so whoever adds a text sees which one to mend.
    ("a table's katakana slip",
     edit("src/workbook/messages.hpp", "シートの名前を確かめてください", "フォルダの名前を確かめてください"),
     "src/workbook/messages.hpp: kNoSheet writes 「フォルダ」"),
    ("a half-width parenthesis in a table's sentence",
     edit("src/ui/messages.hpp", "画面（ディスプレイ）", "画面 (ディスプレイ)"), "src/ui/messages.hpp: kNoDisplay has a half-width"),
    ("the market's table, a long-vowel プロキシ",
     edit("src/market/messages.hpp", "ウイルス対策ソフトやプロキシが", "ウイルス対策ソフトやプロキシーが"),
     "src/market/messages.hpp: Failure::tls_failed writes 「プロキシー」"),
    ("a module message's katakana slip",
     edit("src/app/windows/vba/Tarnivex.bas", "」と同じフォルダーに置いてください。", "」と同じフォルダに置いてください。"),
     "src/app/windows/vba/Tarnivex.bas: MSG_EXE_MISSING_TODO writes 「フォルダ」"),
    ("the menu's message, a half-width parenthesis",
     edit("src/app/linux/extension/Tarnivex/Menu.xba", "（使い方ガイドの「メニューを選んでも何も起きないとき」）。&quot;\nPrivate Const MSG_DETAIL ",
          "(使い方ガイドの「メニューを選んでも何も起きないとき」)。&quot;\nPrivate Const MSG_DETAIL "),
     "src/app/linux/extension/Tarnivex/Menu.xba: MSG_NOT_STARTED_TODO has a half-width"),
]
CASES += [
    # The failure table's pairs are texts too: a forbidden phrase put back into an advice fails.
    ("a forbidden phrase back in a reason/advice pair",
     edit("src/launcher/messages.hpp",
          '"Yahoo Finance がエラーを返しました。",\n     "30 分から 1 時間ほど待ってから',
          '"Yahoo Finance がエラーを返しました。",\n     "時間をおいてから'),
     "src/launcher/messages.hpp: FailureKind::server_error.advice says 「時間をおいて」"),
    ("another word for the service's answer in a reason",
     edit("src/launcher/messages.hpp", "Yahoo Finance の答えを読み取れませんでした。", "Yahoo Finance の応答を読み取れませんでした。"),
     "FailureKind::unreadable.reason writes 「応答」"),
    ("--help widened past 78 columns",
     edit("src/app/linux/usage.hpp", "ふだんは Calc の「株価更新」メニューから起動します。",
          "ふだんは Calc の「株価更新」メニューから起動します。メニューはツールバーの右にあります。"),
     "src/app/linux/usage.hpp: kUsageJa has a line of"),
    ("the English --help widened past 78 columns",
     edit("src/app/linux/usage.hpp", "then shows what", "then shows what it did and what it could not do in a box,"),
     "src/app/linux/usage.hpp: kUsage has a line of"),
    ("a half-width parenthesis in the guide's prose",
     edit("docs/ja/guide.md", "「OK」を押すとメッセージは閉じます。", "「OK」を押すとメッセージは閉じます (Enter キーでも閉じます)。"),
     "docs/ja/guide.md:"),
    ("a word the style did not choose in the guide's prose",
     edit("docs/ja/guide.md", "「OK」を押すとメッセージは閉じます。", "「OK」を押すとメッセージは閉じます。タイムゾーンは日本です。"),
     "「タイム ゾーン」"),
    ("a module's message with another word",
     edit("src/app/windows/vba/Tarnivex.bas", "」と同じフォルダーに置いてください。", "」と同じフォルダーに置いてください。ステータスバーをご覧ください。"),
     "src/app/windows/vba/Tarnivex.bas: MSG_EXE_MISSING_TODO writes 「ステータスバー」"),
]
STYLE_WORDS = [
    ("a forbidden wait", "時間をおいてから、もう一度実行してください。", "「時間をおいて」"),
    ("the other forbidden wait", "しばらく待ってから実行してください。", "「しばらく待って」"),
    ("the name lookup's jargon", "サーバーの名前を引けませんでした。", "「引けませ」"),
    ("リクエスト", "リクエストが多すぎます。", "「問い合わせ」"),
    ("ブラウザー名", "ブラウザー名を設定してください。", "「ブラウザーの名乗り」"),
    ("応答 for an answer", "応答を読み取れませんでした。", "「答え」"),
    ("応答 as not responding", "Excel が応答しなくなりました。", ""),
    ("銘柄のコード", "銘柄のコードを確かめてください。", "「ティッカー」"),
    ("Windows' タイム ゾーン", "タイム ゾーンの設定を確かめてください。", ""),
]
for what, text, word in STYLE_WORDS:
    found = style_problems(text)
    ok = not found if not word else any(word in f for f in found)
    print(f"{'ok  ' if ok else 'FAIL'} {what}: {found}")
    failures += not ok

for what, change, word in CASES:
    problems = variant(change)
    ok = not problems if word is None else any(word in p for p in problems)
    print(f"{'ok  ' if ok else 'FAIL'} {what}: {problems[:2]}")
    failures += not ok

sys.exit(1 if failures else 0)
