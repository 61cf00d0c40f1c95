#!/usr/bin/python3
"""The office and display fixtures started twice on one state file, as `ctest --repeat`
runs a fixture's setup once per repeat before its one cleanup: the second start ends the
process of the first, so the one stop leaves nothing running. A process the state names
but no start made (its id reused since) is left alone.

  fixture_repeat_test.py REPO-ROOT
"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(sys.argv[1]).resolve()
sys.path.insert(0, str(ROOT / "tools/office"))

from processes import read_state  # noqa: E402

PYTHON = "/usr/bin/python3"


def run(tool, *args):
    subprocess.run([PYTHON, str(ROOT / "tools/office" / tool), *args], check=True, stdout=subprocess.DEVNULL)


def alive(pid):
    """Running and not a zombie."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def twice_then_stop(tool):
    """The pids of the two starts and which of them still run after the one stop."""
    state = os.path.join(tempfile.mkdtemp(prefix="tarnivex-fixture-"), tool + ".state")
    pids = []
    try:
        for _ in range(2):
            run(tool, "start", state)
            pids.append(int(read_state(state)["pid"]))
    finally:
        run(tool, "stop", state)
    return pids, [p for p in pids if alive(p)]


def main():
    failures = 0
    for tool in ("display.py", "office.py"):
        pids, running = twice_then_stop(tool)
        if running:
            print("FAIL %s: started %s, still running after the stop: %s" % (tool, pids, running))
            failures += 1
        else:
            print("ok   %s: started %s, none left after the stop" % (tool, pids))
    # A state naming a live process that is not the fixture's: a sleep started here.
    other = subprocess.Popen(["sleep", "60"])
    try:
        for tool, line in (("display.py", "display=:1"), ("office.py", "profile=/tmp/tarnivex-office-gone")):
            state = os.path.join(tempfile.mkdtemp(prefix="tarnivex-fixture-"), tool + ".state")
            with open(state, "w", encoding="utf-8") as f:
                f.write("pid=%d\n%s\n" % (other.pid, line))
            if tool == "display.py":
                run(tool, "start", state)
                run(tool, "stop", state)
            else:
                # Only the leftover check of a start matters here, not a whole office.
                sys.path.insert(0, str(ROOT / "tools/office"))
                import office  # noqa: E402
                from processes import end_leftover  # noqa: E402
                end_leftover(state, office.started_here)
            if alive(other.pid):
                print("ok   %s: a state naming another process leaves that process alone" % tool)
            else:
                print("FAIL %s ended a process it did not start" % tool)
                failures += 1
                break
    finally:
        other.kill()
        other.wait()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
