"""What the office and display tools share: their state files and ending a process by id."""

import os
import signal
import time


def read_state(state_path):
    with open(state_path, encoding="utf-8") as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)


def end_process(pid):
    """SIGTERM, up to 5 s to exit, then SIGKILL; a process already gone is fine."""
    try:
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            os.kill(pid, 0)
            time.sleep(0.05)
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def command_line(pid):
    """The process's arguments, or None when there is no such process."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except (FileNotFoundError, ProcessLookupError):
        return None


def end_leftover(state_path, owns):
    """Ends the process a state file from an earlier start still names, when it is still the
    one that start made: `owns(state, arguments)` says so (a process id can be reused).
    ctest --repeat runs a fixture's setup again before its cleanup, so without this each
    repeat would leave one running. Returns the earlier state ({} when there was none) and
    the pid ended (None when nothing was left running)."""
    if not os.path.exists(state_path):
        return {}, None
    state = read_state(state_path)
    os.remove(state_path)
    pid = int(state.get("pid", "0"))
    arguments = command_line(pid) if pid > 0 else None
    if not arguments or not owns(state, arguments):
        return state, None
    end_process(pid)
    return state, pid
