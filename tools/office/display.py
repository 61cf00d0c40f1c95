#!/usr/bin/python3
"""One virtual display (Xvfb) for a test run, started and stopped by process id.

  display.py start STATE   starts Xvfb on a free display, writes STATE (key=value lines)
  display.py stop STATE    terminates the Xvfb named in STATE
"""
import os
import subprocess
import sys
import time

from processes import end_leftover, end_process, read_state


def start_on(number):
    """Xvfb on display :number once it accepts clients, or None when that display is taken."""
    read_end, write_end = os.pipe()
    # With -displayfd Xvfb writes the display number once it accepts clients.
    # -noreset: the server would otherwise reset whenever its last client leaves, and refuse
    # the next program that connects during the reset.
    xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(write_end)
    answer = b""
    while not answer.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        answer += chunk
    os.close(read_end)
    if not answer.endswith(b"\n"):
        xvfb.wait()
        return None
    return xvfb


def started_here(state, arguments):
    """Whether these are the arguments of the Xvfb a start wrote this state for."""
    return bool(arguments) and os.path.basename(arguments[0]) == "Xvfb" and state.get("display") in arguments


def start(state_path):
    _, ended = end_leftover(state_path, started_here)
    if ended is not None:
        print("Xvfb pid %d of the earlier start stopped" % ended)
    # Well away from the low numbers other tools on the machine pick for themselves.
    first = 300 + os.getpid() % 600
    for number in range(first, first + 50):
        if os.path.exists("/tmp/.X%d-lock" % number):
            continue
        xvfb = start_on(number)
        if xvfb is not None:
            break
    else:
        sys.exit("no free display for Xvfb")
    with open(state_path, "w", encoding="utf-8") as f:
        f.write("pid=%d\ndisplay=:%d\n" % (xvfb.pid, number))
    print("Xvfb pid %d on display :%d" % (xvfb.pid, number))


def stop(state_path):
    if not os.path.exists(state_path):
        return
    state = read_state(state_path)
    pid = int(state["pid"])
    end_process(pid)
    os.remove(state_path)
    print("Xvfb pid %d stopped" % pid)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    (start if sys.argv[1] == "start" else stop)(sys.argv[2])
