#!/usr/bin/python3
"""A private headless LibreOffice for one test run: its own profile under /tmp and a pipe
name of its own, started and stopped by process id.

  office.py start STATE   starts it, waits until it answers, writes STATE (key=value lines)
  office.py stop STATE    terminates the office named in STATE and removes its profile
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno  # /usr/bin/python3 has it (Debian python3-uno)
from com.sun.star.connection import NoConnectException

from processes import end_process, read_state  # noqa: F401 (read_state is used by the other tools too)

SOFFICE = "/usr/lib/libreoffice/program/soffice.bin"
RESTART_REQUESTED = 81  # a new profile makes the first start exit with it


def office_args(profile, pipe, extra):
    return [SOFFICE, "--headless", "--invisible", "--nologo", "--norestore", "--nodefault",
            "--nolockcheck", "-env:UserInstallation=file://" + profile] + extra


def connect(connection, seconds=0):
    """The office's component context; waits up to `seconds` for it to answer."""
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + seconds
    while True:
        try:
            return resolver.resolve("uno:%s;urp;StarOffice.ComponentContext" % connection)
        except NoConnectException:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def desktop(connection):
    context = connect(connection)
    return context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)


def start(state_path):
    profile = tempfile.mkdtemp(prefix="tarnivex-office-")
    pipe = "tarnivex-test-%d-%s" % (os.getpid(), os.path.basename(profile).split("-")[-1])
    # Priming the profile first spares the restart a brand-new one asks for.
    subprocess.run(office_args(profile, pipe, ["--terminate_after_init"]), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    log = open(os.path.join(profile, "office.log"), "wb")
    accept = "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe
    for _ in range(2):
        office = subprocess.Popen(office_args(profile, pipe, [accept]), stdout=log, stderr=log,
                                  start_new_session=True)
        try:
            office.wait(timeout=1.0)
        except subprocess.TimeoutExpired:
            break  # still running: it is serving
        if office.returncode != RESTART_REQUESTED:
            sys.exit("the office exited with status %d" % office.returncode)
    connect("pipe,name=" + pipe, 60)
    with open(state_path, "w", encoding="utf-8") as f:
        f.write("pid=%d\npipe=%s\nprofile=%s\nconnection=pipe,name=%s\n" % (office.pid, pipe, profile, pipe))
    print("office pid %d on pipe %s" % (office.pid, pipe))


def stop(state_path):
    if not os.path.exists(state_path):
        return
    state = read_state(state_path)
    pid = int(state["pid"])
    end_process(pid)
    if state.get("profile", "").startswith(tempfile.gettempdir() + "/tarnivex-office-"):
        shutil.rmtree(state["profile"], ignore_errors=True)
    os.remove(state_path)
    print("office pid %d stopped" % pid)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop"):
        sys.exit(__doc__)
    (start if sys.argv[1] == "start" else stop)(sys.argv[2])
