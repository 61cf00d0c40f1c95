#!/usr/bin/python3
"""One virtual display (Xvfb) for a test run, started and stopped by process id.

  display.py start STATE   starts Xvfb on a free display number, writes STATE (key=value)
  display.py stop STATE    terminates the Xvfb named in STATE
"""
import os
import signal
import subprocess
import sys
import time


def start(state_path):
    read_end, write_end = os.pipe()
    # -displayfd: Xvfb picks a free display number and writes it once it accepts clients.
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            sys.exit("Xvfb exited before it took a display")
        number += chunk
    os.close(read_end)
    with open(state_path, "w", encoding="utf-8") as f:
        f.write("pid=%d\ndisplay=:%s\n" % (xvfb.pid, number.decode().strip()))
    print("Xvfb pid %d on display :%s" % (xvfb.pid, number.decode().strip()))


def stop(state_path):
    if not os.path.exists(state_path):
        return
    with open(state_path, encoding="utf-8") as f:
        state = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    pid = int(state["pid"])
    try:
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            os.kill(pid, 0)
            time.sleep(0.05)
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.remove(state_path)
    print("Xvfb pid %d stopped" % pid)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    (start if sys.argv[1] == "start" else stop)(sys.argv[2])
