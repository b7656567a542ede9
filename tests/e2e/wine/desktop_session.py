"""desktop_session.py start|stop: the wine desktop of one test run.

start makes a fresh prefix and starts keep-desktop, which keeps the desktop,
and with it the clipboard, alive between the tests' processes; stop ends it
by its pid, waits for the prefix's wine server to end and removes the prefix.
"""

import os
import shutil
import signal
import subprocess
import sys
import time

RUN = os.environ["KOVDAN_WINE_RUN"]
PREFIX = os.environ["KOVDAN_WINE_PREFIX"]
SESSION = os.environ["KOVDAN_WINE_SESSION"]
HELPERS = os.environ["KOVDAN_WINE_HELPERS"]

PID_FILE = os.path.join(SESSION, "keep-desktop.pid")
READY_FILE = os.path.join(SESSION, "keep-desktop.ready")
LOG_FILE = os.path.join(SESSION, "keep-desktop.log")
KEEP_DESKTOP = os.path.join(HELPERS, "keep-desktop.exe")
TIMEOUT = 120


def is_keep_desktop(pid):
    """Whether pid is still a keep-desktop of ours (and not a reused pid)."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return b"keep-desktop.exe" in cmdline.read()
    except OSError:
        return False


def stop_keep_desktop():
    try:
        with open(PID_FILE) as pid_file:
            pid = int(pid_file.read())
    except (OSError, ValueError):
        return
    if is_keep_desktop(pid):
        os.kill(pid, signal.SIGKILL)
        deadline = time.monotonic() + TIMEOUT
        while is_keep_desktop(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
    os.remove(PID_FILE)


def stop():
    stop_keep_desktop()
    if os.path.isdir(PREFIX):
        subprocess.run([RUN, PREFIX, "--finish"], timeout=TIMEOUT, check=False)
    shutil.rmtree(PREFIX, ignore_errors=True)
    for leftover in (PREFIX + ".lock", READY_FILE):
        if os.path.exists(leftover):
            os.remove(leftover)


def start():
    stop()  # what a run that was interrupted left behind
    os.makedirs(SESSION, exist_ok=True)
    began = time.monotonic()
    # Detached from CTest's pipes, or CTest would wait for the run's end.
    with open(LOG_FILE, "wb") as log:
        keeper = subprocess.Popen([RUN, PREFIX, KEEP_DESKTOP, "Z:" + READY_FILE.replace("/", "\\")],
                                  stdin=subprocess.PIPE, stdout=log, stderr=log,
                                  start_new_session=True)
    keeper.stdin.close()
    with open(PID_FILE, "w") as pid_file:
        pid_file.write(str(keeper.pid))
    deadline = time.monotonic() + TIMEOUT
    while not os.path.exists(READY_FILE):
        if keeper.poll() is not None:
            sys.exit(f"keep-desktop exited with status {keeper.returncode}")
        if time.monotonic() > deadline:
            stop()
            sys.exit("keep-desktop did not become ready")
        time.sleep(0.05)
    print(f"wine desktop ready in {time.monotonic() - began:.1f} s (pid {keeper.pid})")


if __name__ == "__main__":
    if sys.argv[1:] == ["start"]:
        start()
    elif sys.argv[1:] == ["stop"]:
        stop()
    else:
        sys.exit("usage: desktop_session.py start|stop")
