#!/usr/bin/python3
"""Builds the sample portfolio workbook Velmora.ods from nothing, over UNO.

  make_sample.py OUT.ods [CONNECTION | --state STATE]

CONNECTION is a UNO connection description ("pipe,name=..."), STATE the state file of an
office started by tools/office/office.py; without either a private headless office is
started for the build and stopped afterwards. Run with /usr/bin/python3,
which has Debian's python3-uno.

The workbook is an .ods: LibreOffice keeps its Basic with Japanese macro and module names
intact there, while an .xlsm saved by LibreOffice can damage such modules.
"""
import datetime
import os
import sys
import tempfile

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.lang import Locale

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "office"))
import office  # noqa: E402

from sample_data import (ASSET_HISTORY, BUY_WATCH, HOLDINGS, PROFIT_LOSS, SELL_WATCH, STOCK_HISTORY,  # noqa: E402
                         TICKERS, TRADES, RATE)

SHEETS = ["取引履歴", "保有株管理", "損益管理", "買いウォッチ", "売りウォッチ", "ティッカー一覧", "資産推移", "個別株推移"]
LOG_SHEET = "vqログ"
DATA_ROWS = range(5, 45)  # rows that carry the row formulas of the holdings and P&L tables


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


class Builder:
    def __init__(self, doc):
        self.doc = doc
        self.formats = doc.getNumberFormats()
        self.locale = Locale("en", "US", "")

    def format_key(self, code):
        key = self.formats.queryKey(code, self.locale, False)
        return key if key != -1 else self.formats.addNew(code, self.locale)

    def put(self, sheet, a1, value, number_format=None):
        cell = sheet.getCellRangeByName(a1)
        if isinstance(value, datetime.date):
            cell.setValue((value - datetime.date(1899, 12, 30)).days)
            number_format = number_format or "YYYY-MM-DD"
        elif isinstance(value, str) and value.startswith("="):
            cell.setFormula(value)
        elif isinstance(value, str):
            cell.setString(value)
        elif value is not None:
            cell.setValue(value)
        if number_format:
            cell.NumberFormat = self.format_key(number_format)

    def row(self, sheet, row, first_column, values):
        for i, value in enumerate(values):
            if value is not None:
                self.put(sheet, column_letters(first_column + i) + str(row), value)


def column_letters(n):
    letters = ""
    while n:
        n, r = divmod(n - 1, 26)
        letters = chr(65 + r) + letters
    return letters


def build_trades(b, s):
    b.put(s, "A1", "取引履歴")
    b.row(s, 3, 1, ["日付", "ティッカー", "売買", "数量", "単価(USD)", "ドル円", "口座"])
    for i, trade in enumerate(TRADES):
        b.row(s, 4 + i, 1, list(trade))


def build_holdings(b, s):
    b.put(s, "A1", "ドル円")
    b.put(s, "A2", RATE, "0.00")
    totals = {"I": "評価額(円)", "J": "取得額(円)", "K": "損益(円)", "L": "年間配当(円)",
              "O": "評価額(USD)", "P": "取得額(USD)", "Q": "損益(USD)", "R": "年間配当(USD)"}
    for col, title in totals.items():
        b.put(s, col + "1", title)
        b.put(s, col + "2", "=SUM(%s5:%s44)" % (col, col), "#,##0.00")
    b.row(s, 4, 2, ["ティッカー", "銘柄名", "口座", "取得単価(USD)", "数量", "現在値(USD)", "損益率",
                    "評価額(円)", "取得額(円)", "損益(円)", "年間配当(円)", "構成比", "配当月",
                    "評価額(USD)", "取得額(USD)", "損益(USD)", "年間配当(USD)", "分類", "備考",
                    "配当利回り", "目標比率", "証券会社", "取得日"])
    for n in DATA_ROWS:
        b.row(s, n, 8, ["=IF(P%d=0;\"\";Q%d/P%d)" % (n, n, n), "=O%d*$A$2" % n, "=P%d*$A$2" % n,
                        "=Q%d*$A$2" % n, "=R%d*$A$2" % n, "=IF($O$2=0;0;O%d/$O$2)" % n])
        b.row(s, n, 15, ["=F%d*G%d" % (n, n), "=F%d*E%d" % (n, n), "=O%d-P%d" % (n, n), "=O%d*U%d" % (n, n)])
    for i, (ticker, account, cost, qty, price, dividend_yield, bought) in enumerate(HOLDINGS):
        n = 5 + i
        b.row(s, n, 2, [ticker, TICKERS[ticker][0], account, cost, qty, price])
        b.put(s, "S%d" % n, TICKERS[ticker][1])
        b.put(s, "U%d" % n, dividend_yield)
        b.put(s, "W%d" % n, "楽天証券")
        b.put(s, "X%d" % n, bought)


def build_profit_loss(b, s):
    b.put(s, "A1", "ドル円")
    b.put(s, "A2", RATE, "0.00")
    headings = ["ティッカー", "銘柄名", "口座", "取得単価(USD)", "数量", "現在値(USD)", "前回値", "取得日",
                "取得額(USD)", "評価額(USD)", "損益率", "配当累計(USD)", "売却益(USD)", "取得時ドル円",
                "取得額(円)", "評価額(円)", "為替損益(円)", "分類", "備考", "損益(USD)", "損益(円)",
                "配当利回り", "目標株価", "損切り", "メモ1", "メモ2", "メモ3", "メモ4", "メモ5", "メモ6",
                "メモ7", "メモ8", "メモ9", "セクター"]
    b.row(s, 4, 2, headings)  # B4 to AI4: the table's heading row reaches AI
    for n in DATA_ROWS:
        b.row(s, n, 10, ["=E%d*F%d" % (n, n), "=F%d*G%d" % (n, n), "=IF(J%d=0;0;U%d/J%d)" % (n, n, n)])
        b.row(s, n, 16, ["=J%d*O%d" % (n, n), "=K%d*$A$2" % n, "=Q%d-K%d*O%d" % (n, n, n)])
        b.row(s, n, 21, ["=K%d-J%d" % (n, n), "=U%d*$A$2" % n])
    for i, (ticker, account, cost, qty, price, bought, rate_then) in enumerate(PROFIT_LOSS):
        n = 5 + i
        b.row(s, n, 2, [ticker, TICKERS[ticker][0], account, cost, qty, price, price, bought])
        b.put(s, "M%d" % n, 0.0)
        b.put(s, "N%d" % n, 0.0)
        b.put(s, "O%d" % n, rate_then)
        b.put(s, "S%d" % n, TICKERS[ticker][1])
        b.put(s, "AI%d" % n, TICKERS[ticker][2])


def build_watch(b, s, rows, buy):
    b.put(s, "A1", "ドル円")
    b.put(s, "A2", RATE, "0.00")
    b.row(s, 4, 1, ["ティッカー", "銘柄名", "現在値", "前回値", "52週安値", "52週高値", "目標株価", "判定"])
    verdict = "買い時" if buy else "売り時"
    compare = "<=" if buy else ">="
    for i, (ticker, price, previous, low, high, target) in enumerate(rows):
        n = 5 + i
        b.row(s, n, 1, [ticker, TICKERS[ticker][0], price, previous, low, high, target])
        b.put(s, "H%d" % n, "=IF(OR(C%d=\"\";G%d=\"\");\"\";IF(C%d%sG%d;\"%s\";\"\"))" % (n, n, n, compare, n, verdict))


def build_ticker_list(b, s):
    b.put(s, "A1", "ティッカー一覧")
    b.row(s, 3, 1, ["ティッカー", "銘柄名", "分類", "セクター"])
    for i, (ticker, (name, kind, sector)) in enumerate(TICKERS.items()):
        b.row(s, 4 + i, 1, [ticker, name, kind, sector])


def build_asset_history(b, s):
    b.put(s, "A1", "資産推移")
    b.put(s, "B6", "最終記録日")
    b.row(s, 15, 3, ["日付", "評価額(円)", "取得額(円)", "損益(円)", "年間配当(円)", "ドル円",
                     "評価額(USD)", "取得額(USD)", "損益(USD)", "年間配当(USD)", "年", "月", "月連番"])
    for i, (day, values) in enumerate(ASSET_HISTORY):
        n = 16 + i
        b.put(s, "C%d" % n, day)
        b.row(s, n, 4, list(values))
        # Typed in as "2026" and "03", the year and month are numbers, as the refresh writes them.
        b.put(s, "M%d" % n, day.year)
        b.put(s, "N%d" % n, day.month, "00")
        b.put(s, "O%d" % n, day.year * 12 + day.month)
    b.put(s, "C6", ASSET_HISTORY[-1][0])


def build_stock_history(b, s):
    b.row(s, 1, 1, ["日付", "ティッカー", "数量", "現在値", "取得額(USD)", "評価額(USD)", "ドル円",
                    "損益(USD)", "損益(円)", "年", "月連番", "月キー", "年キー"])
    for i, (day, ticker, qty, price, cost, value, rate, gain, gain_yen) in enumerate(STOCK_HISTORY):
        serial = day.year * 12 + day.month
        b.row(s, 2 + i, 1, [day, ticker, qty, price, cost, value, rate, gain, gain_yen, day.year, serial,
                            "%s%d" % (ticker, serial), "%s%d" % (ticker, day.year)])


def build_log(b, s):
    b.row(s, 1, 1, ["順番", "マクロ", "引数"])
    b.row(s, 2, 5, ["買いイベント", "有効"])
    b.row(s, 3, 5, ["売りイベント", "有効"])
    s.IsVisible = False


def japanese_look(doc):
    """The workbook as a Japanese user's: Japanese the language of its text, every cell in
    Noto Sans CJK JP (the package's font), in the Western and the Asian script alike."""
    japan = Locale("ja", "JP", "")
    doc.CharLocale = japan
    doc.CharLocaleAsian = japan
    default = doc.StyleFamilies.getByName("CellStyles").getByName("Default")
    for name in ("CharFontName", "CharFontNameAsian"):
        default.setPropertyValue(name, "Noto Sans CJK JP")
    default.CharLocale = japan
    default.CharLocaleAsian = japan


def widen_totals(sheet):
    """Row 2's totals (yen in I:L, dollars in O:R) are wide numbers: columns wide enough to
    show them rather than "###"."""
    for column in "IJKLOPQR":
        columns = sheet.Columns.getByName(column)
        columns.OptimalWidth = True  # as wide as its widest cell, in the workbook's font
        columns.Width = columns.Width + 300  # and a little room for a larger total (1/100 mm)



def build(desktop, out_path):
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
    try:
        sheets = doc.Sheets
        sheets.getByIndex(0).Name = SHEETS[0]
        for i, name in enumerate(SHEETS[1:] + [LOG_SHEET], start=1):
            sheets.insertNewByName(name, i)
        japanese_look(doc)
        b = Builder(doc)
        build_trades(b, sheets.getByName("取引履歴"))
        build_holdings(b, sheets.getByName("保有株管理"))
        widen_totals(sheets.getByName("保有株管理"))

        build_profit_loss(b, sheets.getByName("損益管理"))
        build_watch(b, sheets.getByName("買いウォッチ"), BUY_WATCH, True)
        build_watch(b, sheets.getByName("売りウォッチ"), SELL_WATCH, False)
        build_ticker_list(b, sheets.getByName("ティッカー一覧"))
        build_asset_history(b, sheets.getByName("資産推移"))
        build_stock_history(b, sheets.getByName("個別株推移"))
        build_log(b, sheets.getByName(LOG_SHEET))
        doc.getCurrentController().setActiveSheet(sheets.getByName("保有株管理"))

        libraries = doc.BasicLibraries
        if not libraries.hasByName("Standard"):
            libraries.createLibrary("Standard")
        with open(os.path.join(HERE, "velmora.bas"), encoding="utf-8") as f:
            libraries.getByName("Standard").insertByName("Velmora", f.read())

        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(out_path)),
                       (prop("FilterName", "calc8"), prop("Overwrite", True)))
    finally:
        doc.close(True)


def main():
    if len(sys.argv) not in (2, 3, 4) or (len(sys.argv) == 4 and sys.argv[2] != "--state"):
        sys.exit(__doc__)
    out_path = sys.argv[1]
    if len(sys.argv) > 2:
        connection = office.read_state(sys.argv[3])["connection"] if len(sys.argv) == 4 else sys.argv[2]
        build(office.desktop(connection), out_path)
        print("wrote " + out_path)
        return
    state = os.path.join(tempfile.mkdtemp(prefix="tarnivex-sample-"), "office.state")
    office.start(state)
    try:
        build(office.desktop(office.read_state(state)["connection"]), out_path)
    finally:
        office.stop(state)
        os.rmdir(os.path.dirname(state))
    print("wrote " + out_path)


if __name__ == "__main__":
    main()
