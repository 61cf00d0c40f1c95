#!/usr/bin/python3
"""Times update-all runs of the real tarnivex against a fresh copy of the sample workbook
each, in a private headless office, against the stand-in without added latency: from the
program's start to the appearance of its closing box. The office's own start is not
counted. Prints the figures; passes or fails nothing.

  measure.py BUILD_DIR [RUNS]
"""
import os
import shutil
import subprocess
import sys
import tempfile

import uno

from demo import display, make_sample, office, prop, run_program


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    work = tempfile.mkdtemp(prefix="tarnivex-measure-")
    office_state, display_state = os.path.join(work, "office.state"), os.path.join(work, "display.state")
    standin = None
    try:
        office.start(office_state)
        display.start(display_state)
        connection = office.read_state(office_state)["connection"]
        desktop = office.desktop(connection)
        sample = os.path.join(work, "Velmora.ods")
        make_sample.build(desktop, sample)
        standin = subprocess.Popen([os.path.join(build_dir, "tools", "standin", "tarnivex-standin")],
                                   stdout=subprocess.PIPE, text=True)
        market_url = "http://" + standin.stdout.readline().split()[1]
        times = []
        for i in range(runs):
            copy = os.path.join(work, "run%d.ods" % i)
            shutil.copy(sample, copy)
            doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(copy), "_blank", 0,
                                               (prop("Hidden", True), prop("MacroExecutionMode", 4)))
            doc.getCurrentController().getFrame().activate()
            status, boxes = run_program(build_dir, connection, market_url,
                                        display.read_state(display_state)["display"], work)
            doc.close(True)
            if status != 0 or not boxes:
                sys.exit("run %d failed with status %d" % (i + 1, status))
            times.append(boxes[-1][1])
        times.sort()
        print("update-all of the sample, start to closing box, %d runs: median %.2f s, min %.2f s, max %.2f s"
              % (runs, times[len(times) // 2], times[0], times[-1]))
    finally:
        if standin is not None:
            standin.terminate()
            standin.wait()
        display.stop(display_state)
        office.stop(office_state)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
