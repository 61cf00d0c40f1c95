#!/usr/bin/python3
"""The sample workbook looks as a Japanese user's: Noto Sans CJK JP and Japanese in its
default cell style, and row 2's totals of the holdings sheet (I2:K2 among them) in columns
at least as wide as the office finds they need, so none shows "###".

usage: sample_look_test.py SAMPLE.ods --state OFFICE-STATE
"""
import os
import sys

import uno
from com.sun.star.beans import PropertyValue

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "office"))
import office  # noqa: E402


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def main() -> int:
    sample, state = sys.argv[1], sys.argv[3]
    desktop = office.desktop(office.read_state(state)["connection"])
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(sample)), "_blank", 0,
                                       (prop("Hidden", True),))
    failures = 0

    def check(ok, what):
        nonlocal failures
        print(("ok   " if ok else "FAIL ") + what)
        failures += not ok

    try:
        default = doc.StyleFamilies.getByName("CellStyles").getByName("Default")
        for name in ("CharFontName", "CharFontNameAsian"):
            check(default.getPropertyValue(name) == "Noto Sans CJK JP", "%s is %s" % (name, default.getPropertyValue(name)))
        for name in ("CharLocale", "CharLocaleAsian"):
            locale = default.getPropertyValue(name)
            check((locale.Language, locale.Country) == ("ja", "JP"), "%s is %s-%s" % (name, locale.Language, locale.Country))
        sheet = doc.Sheets.getByName("保有株管理")
        for column in "IJKLOPQR":
            columns = sheet.Columns.getByName(column)
            width = columns.Width
            columns.OptimalWidth = True  # the width the office finds its widest cell needs
            needed = columns.Width
            shown = sheet.getCellRangeByName(column + "2").getString()
            check(width >= needed, "%s2 shows %s in %d, needs %d (1/100 mm)" % (column, shown, width, needed))
    finally:
        doc.close(True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
