#!/usr/bin/env python3
"""The component's settings page belongs to the bench's main window.

Starts the bench on an Xvfb of its own with the bundled emulator in its
component host (the default), opens the settings page from the menu and
checks that the page is transient for the main window (WM_TRANSIENT_FOR),
not for a window of the host's own: once without a window manager and once
under openbox, which keeps a transient window above the one it is for.

    page_owner.py DRVTEST

DRVTEST is the bench program; the emulator is found beside it. Needs Xvfb,
xdotool, xprop and openbox; without them it says which is missing and is
skipped (exit 77).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from real_keys import MENU_SETTINGS, WINDOW_TITLE, Failure, Session, start_xvfb  # noqa: E402

# xdotool takes a name as a regular expression: the page's title up to its
# parenthesis.
PAGE_TITLE = "Настройки ККТ"
SKIPPED = 77


def transient_for(display, window):
    """The window id WM_TRANSIENT_FOR names, or None when it names none."""
    result = subprocess.run(["xprop", "-id", window, "WM_TRANSIENT_FOR"],
                            env={**os.environ, "DISPLAY": display}, capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise Failure("xprop -id %s: %s" % (window, result.stderr.strip()))
    # "WM_TRANSIENT_FOR(WINDOW): window id # 0x2200007"
    words = result.stdout.split()
    return int(words[-1], 16) if "#" in words else None


def start_window_manager(display, work):
    manager = subprocess.Popen(["openbox", "--sm-disable"], env={**os.environ, "DISPLAY": display},
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "openbox.log"), "w"))
    # openbox owns the screen's WM_S0 selection once it manages windows.
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        owner = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                               env={**os.environ, "DISPLAY": display}, capture_output=True, text=True)
        if "window id #" in owner.stdout:
            return manager
        if manager.poll() is not None:
            raise Failure("openbox ended with status %d" % manager.returncode)
        time.sleep(0.05)
    manager.kill()
    raise Failure("openbox did not start managing the screen")


def check_page_owner(program, with_manager):
    work = tempfile.mkdtemp(prefix="drvtest-page-owner-")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    server, display = start_xvfb()
    manager = bench = None
    log = os.path.join(work, "bench.log")
    try:
        if with_manager:
            manager = start_window_manager(display, work)
        environment = {**os.environ, "DISPLAY": display, "QT_QPA_PLATFORM": "xcb", "XDG_RUNTIME_DIR": runtime,
                       "XDG_CONFIG_HOME": os.path.join(work, "config"),
                       "XDG_DATA_HOME": os.path.join(work, "data")}
        for variable in ("WAYLAND_DISPLAY", "DRVTEST_COMPONENTS", "DRVTEST_EMULATOR_PAGE_ANSWER"):
            environment.pop(variable, None)
        bench = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL, stderr=open(log, "w"))
        session = Session(display, None)
        main_window = session.find_window(WINDOW_TITLE)
        # Relative to the window itself: under a window manager the origin
        # getwindowgeometry gives counts the frame twice.
        session.xdotool("mousemove", "--sync", "--window", main_window, *map(str, MENU_SETTINGS), "click", "1")
        main_window = int(main_window)
        page = session.find_window(PAGE_TITLE)
        owner = transient_for(display, page)
        where = "under openbox" if with_manager else "without a window manager"
        if owner != main_window:
            raise Failure("%s the page 0x%x is transient for %s, not for the main window 0x%x" %
                          (where, int(page), "no window" if owner is None else "0x%x" % owner, main_window))
        print("ok: %s the page is transient for the main window 0x%x" % (where, main_window))
    except Failure:
        if os.path.exists(log):
            with open(log, encoding="utf-8", errors="replace") as lines:
                sys.stderr.write(lines.read()[-4000:])
        raise
    finally:
        for process in (bench, manager, server):
            if process is not None:
                process.kill()
                process.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-5], file=sys.stderr)
        return 2
    missing = [tool for tool in ("Xvfb", "xdotool", "xprop", "openbox") if not shutil.which(tool)]
    if missing:
        print("page_owner: skipped: %s missing (apt-get install xvfb xdotool x11-utils openbox)" %
              " and ".join(missing), file=sys.stderr)
        return SKIPPED
    try:
        for with_manager in (False, True):
            check_page_owner(sys.argv[1], with_manager)
        return 0
    except Failure as failure:
        print("page_owner: FAILED: %s" % failure, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
