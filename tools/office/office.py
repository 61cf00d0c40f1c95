#!/usr/bin/python3
"""A private headless LibreOffice for one test run: its own profile under /tmp and a pipe
name of its own, started and stopped by process id.

  office.py start STATE   starts it, waits until it answers, writes STATE (key=value lines)
  office.py start STATE --extension OXT
                          installs the extension in the new profile with unopkg, as a user
                          does, and starts the office without --accept: the extension's
                          setting alone must make it listen, on tarnivex's default pipe
  office.py stop STATE    terminates the office named in STATE and removes its profile
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno  # /usr/bin/python3 has it (Debian python3-uno)
from com.sun.star.connection import NoConnectException

from processes import end_leftover, end_process, read_state  # noqa: F401 (read_state is used by the other tools too)

SOFFICE = "/usr/lib/libreoffice/program/soffice.bin"
UNOPKG = "/usr/lib/libreoffice/program/unopkg"
RESTART_REQUESTED = 81  # a new profile makes the first start exit with it
DEFAULT_PIPE = "tarnivex"  # the program's default connection, which the extension sets
# Held by the office that listens on the default pipe, for every run of this user on the
# machine (other checkouts' test runs too): the pipe has one name for all of them.
DEFAULT_PIPE_LOCK = os.path.join(tempfile.gettempdir(), "tarnivex-default-pipe-%d.lock" % os.getuid())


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


def install_extension(profile, extension):
    """`unopkg add` into the profile, as its user would. unopkg refuses a per-user install
    to root, so as root it runs as nobody on a profile handed to nobody for the while."""
    command = [UNOPKG, "add", "-env:UserInstallation=file://" + profile, extension]
    if os.geteuid() == 0:
        copy = os.path.join(profile, os.path.basename(extension))
        shutil.copyfile(extension, copy)
        subprocess.run(["chown", "-R", "nobody:nogroup", profile], check=True)
        command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                   "env", "HOME=" + profile] + command[:-1] + [copy]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=180)
    if result.returncode != 0:
        sys.exit("unopkg add failed (%d): %s" % (result.returncode, result.stdout.decode(errors="replace")))


def answers(connection):
    try:
        connect(connection)
        return True
    except NoConnectException:
        return False


def own_office(connection, profile):
    """Whether the office answering on `connection` runs on `profile`."""
    context = connect(connection)
    paths = context.ServiceManager.createInstanceWithContext("com.sun.star.util.PathSettings", context)
    return paths.UserConfig.startswith("file://" + profile + "/")


def started_here(state, arguments):
    """Whether these are the arguments of the office a start wrote this state for."""
    return bool(state.get("profile")) and "-env:UserInstallation=file://" + state["profile"] in arguments


def start(state_path, extension=None):
    earlier, ended = end_leftover(state_path, started_here)
    if ended is not None:
        print("office pid %d of the earlier start stopped" % ended)
    remove_profile(earlier)
    keep_fds = ()
    if extension:
        pipe = DEFAULT_PIPE
        lock = os.open(DEFAULT_PIPE_LOCK, os.O_RDWR | os.O_CREAT, 0o600)
        fcntl.flock(lock, fcntl.LOCK_EX)  # the office inherits it and holds it to its end
        keep_fds = (lock,)
        if answers("pipe,name=" + pipe):
            sys.exit("another office already listens on the pipe %s" % pipe)
    profile = tempfile.mkdtemp(prefix="tarnivex-office-")
    if not extension:
        pipe = "tarnivex-test-%d-%s" % (os.getpid(), os.path.basename(profile).split("-")[-1])
    # Priming the profile first spares the restart a brand-new one asks for.
    subprocess.run(office_args(profile, pipe, ["--terminate_after_init"]), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    if extension:
        install_extension(profile, extension)
    log = open(os.path.join(profile, "office.log"), "wb")
    accept = [] if extension else ["--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % pipe]
    for _ in range(2):
        office = subprocess.Popen(office_args(profile, pipe, accept), stdout=log, stderr=log,
                                  start_new_session=True, pass_fds=keep_fds)
        try:
            office.wait(timeout=1.0)
        except subprocess.TimeoutExpired:
            break  # still running: it is serving
        if office.returncode != RESTART_REQUESTED:
            sys.exit("the office exited with status %d" % office.returncode)
    connect("pipe,name=" + pipe, 120 if extension else 60)
    if extension and not own_office("pipe,name=" + pipe, profile):
        end_process(office.pid)
        sys.exit("the office on the pipe %s is not the one started here" % pipe)
    with open(state_path, "w", encoding="utf-8") as f:
        f.write("pid=%d\npipe=%s\nprofile=%s\nconnection=pipe,name=%s\n" % (office.pid, pipe, profile, pipe))
    print("office pid %d on pipe %s" % (office.pid, pipe))


def socket_files(pid):
    """The paths of the Unix sockets the process listens on: the office's pipes, which it
    makes as files under /tmp (OSL_PIPE_<uid>_<name>, also its single-instance pipe) and
    leaves there when it is ended."""
    inodes = set()
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                link = os.readlink("/proc/%d/fd/%s" % (pid, fd))
            except OSError:
                continue
            if link.startswith("socket:["):
                inodes.add(link[8:-1])
        with open("/proc/net/unix", encoding="utf-8") as f:
            next(f)
            rows = [line.split() for line in f]
    except OSError:
        return []
    return sorted({row[7] for row in rows if len(row) >= 8 and row[6] in inodes and row[7].startswith("/tmp/OSL_PIPE_")})


def remove_profile(state):
    if state.get("profile", "").startswith(tempfile.gettempdir() + "/tarnivex-office-"):
        shutil.rmtree(state["profile"], ignore_errors=True)


def stop(state_path):
    if not os.path.exists(state_path):
        return
    state = read_state(state_path)
    pid = int(state["pid"])
    pipes = socket_files(pid)
    end_process(pid)
    # Only the office's own pipe files, named from its open sockets before it ended.
    for path in pipes:
        try:
            os.remove(path)
        except FileNotFoundError:
            pass
    remove_profile(state)
    os.remove(state_path)
    left = [path for path in pipes if os.path.exists(path)]
    print("office pid %d stopped; its %d pipe files removed from /tmp%s"
          % (pid, len(pipes) - len(left), ", left: " + " ".join(left) if left else ""))



if __name__ == "__main__":
    args = sys.argv[1:]
    if args[:1] == ["start"] and len(args) == 4 and args[2] == "--extension":
        start(args[1], os.path.abspath(args[3]))
    elif len(args) == 2 and args[0] in ("start", "stop"):
        (start if args[0] == "start" else stop)(args[1])
    else:
        sys.exit(__doc__)
