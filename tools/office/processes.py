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
