#!/usr/bin/python3
"""The LibreOffice demo: one update-all of a fresh sample workbook in a private office,
against the market stand-in with its bundled sample quotes, on a virtual display.

  demo.py BUILD_DIR OUT_DIR

Prints the refreshed sheets before and after as tables, saves a screenshot of every box
and a PDF of the refreshed workbook in OUT_DIR, and stops everything it started.
"""
import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "office"))
sys.path.insert(0, os.path.join(ROOT, "tools", "sample-workbook"))
import display  # noqa: E402
import make_sample  # noqa: E402
import office  # noqa: E402
from tables import print_table  # noqa: E402

# What each refreshed sheet shows: its title, the range, and the columns to print.
VIEWS = [
    ("売りウォッチ", "A4:F8", None),
    ("買いウォッチ", "A4:F7", None),
    ("損益管理 (B, F, G, AI)", "B4:AI15", [0, 4, 5, 33]),
    ("保有株管理 (B, F, G, U)", "B4:U14", [0, 4, 5, 19]),
    ("資産推移 (last rows)", "C15:L22", None),
    ("個別株推移 (last rows)", "A1:I16", None),
]


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def show(doc, when):
    print("\n==== %s ====" % when)
    for title, address, columns in VIEWS:
        sheet = doc.Sheets.getByName(title.split(" ")[0])
        cells = sheet.getCellRangeByName(address)
        shape = cells.getRangeAddress()
        # The texts the cells show, so dates read as dates.
        rows = [[cells.getCellByPosition(c, r).getString() for c in range(shape.EndColumn - shape.StartColumn + 1)]
                for r in range(shape.EndRow - shape.StartRow + 1)]
        rows = [r for i, r in enumerate(rows) if i == 0 or any(v != "" for v in r)]
        if columns:
            rows = [[r[c] for c in columns] for r in rows]
        rate = sheet.getCellRangeByName("A2").getString() if sheet.getCellRangeByName("A1").getString() == "ドル円" else ""
        print_table(title + ("   A2 (ドル円) = " + rate if rate else ""), rows)


def visible_windows(pid, env):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                         capture_output=True, text=True).stdout
    return out.split()


def title_of(window, env):
    out = subprocess.run(["xprop", "-id", window, "_NET_WM_NAME"], env=dict(env, LANG="C.UTF-8"),
                         capture_output=True, text=True).stdout
    return out.split('"', 1)[1].rsplit('"', 1)[0] if '"' in out else ""


def run_program(build_dir, connection, market_url, disp, shots_dir):
    env = dict(os.environ, DISPLAY=disp, TZ="Asia/Tokyo", MY_NAME="all", TARNIVEX_OFFICE=connection,
               TARNIVEX_MARKET_URL=market_url, QT_QPA_PLATFORM="xcb",
               # The stand-in's answers are not kept in the user's cache folder.
               TARNIVEX_CACHE="0")
    start = time.monotonic()
    program = subprocess.Popen([os.path.join(build_dir, "src", "app", "linux", "tarnivex")], env=env)
    seen, boxes = set(), []
    while program.poll() is None and time.monotonic() - start < 60:
        for window in visible_windows(program.pid, env):
            title = title_of(window, env)
            # The preparing and updating windows are not boxes: they close themselves.
            if not title or window in seen or title in ("準備中", "更新中"):
                continue
            seen.add(window)
            at = time.monotonic() - start
            shot = os.path.join(shots_dir, "%d-%s.png" % (len(boxes) + 1, title))
            time.sleep(0.2)  # let the box finish drawing for its picture
            # A window gone before its picture is taken must not leave import waiting for a click.
            try:
                subprocess.run(["import", "-window", window, shot], env=env, check=False, timeout=10)
            except subprocess.TimeoutExpired:
                pass
            boxes.append((title, at, shot))
            subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "Return"], env=env, check=False)
        time.sleep(0.02)
    status = program.wait(timeout=10)
    return status, boxes


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build_dir, out_dir = (os.path.abspath(a) for a in sys.argv[1:])
    shots_dir = os.path.join(out_dir, "boxes")
    os.makedirs(shots_dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tarnivex-demo-")
    office_state, display_state = os.path.join(work, "office.state"), os.path.join(work, "display.state")
    standin = None
    try:
        print("starting a private headless LibreOffice ...")
        office.start(office_state)
        connection = office.read_state(office_state)["connection"]
        desktop = office.desktop(connection)
        sample = os.path.join(out_dir, "Velmora.ods")
        make_sample.build(desktop, sample)
        print("sample workbook built: " + sample)
        display.start(display_state)
        disp = display.read_state(display_state)["display"]

        standin = subprocess.Popen([os.path.join(build_dir, "tools", "standin", "tarnivex-standin")],
                                   stdout=subprocess.PIPE, text=True)
        market_url = "http://" + standin.stdout.readline().split()[1]
        print("market stand-in with its bundled sample quotes at " + market_url)

        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(sample), "_blank", 0,
                                           (prop("Hidden", True), prop("MacroExecutionMode", 4)))
        doc.getCurrentController().getFrame().activate()
        show(doc, "before")

        print("\nrunning tarnivex with MY_NAME=all ...")
        status, boxes = run_program(build_dir, connection, market_url, disp, shots_dir)
        for title, at, shot in boxes:
            print("  box \"%s\" at %.2f s after start -> %s" % (title, at, shot))
        print("  exit status %d; update-all took %.2f s from start to the closing box"
              % (status, boxes[-1][1] if boxes else float("nan")))
        show(doc, "after")

        pdf = os.path.join(out_dir, "Velmora-refreshed.pdf")
        doc.storeToURL(uno.systemPathToFileUrl(pdf), (prop("FilterName", "calc_pdf_Export"),))
        refreshed = os.path.join(out_dir, "Velmora-refreshed.ods")
        doc.storeToURL(uno.systemPathToFileUrl(refreshed), (prop("FilterName", "calc8"), prop("Overwrite", True)))
        doc.close(True)
        print("\nscreenshots of the boxes: %s\nPDF of the refreshed workbook: %s\nrefreshed workbook: %s"
              % (shots_dir, pdf, refreshed))
        return status
    finally:
        if standin is not None:
            standin.terminate()
            standin.wait()
        display.stop(display_state)
        office.stop(office_state)
        os.rmdir(work) if not os.listdir(work) else None


if __name__ == "__main__":
    sys.exit(main())
