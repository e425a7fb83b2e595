#!/usr/bin/env python3
"""The window under a real X server, driven by real keys and clicks.

Starts the bench on an Xvfb of its own against the scripted test component,
with a call trace, and plays what an operator does with xdotool: the
keyboard's own auto-repeat of a held Enter, a message box closed with Enter.
Each check counts the driver calls in the trace.

    real_keys.py DRVTEST REGISTRY

DRVTEST is the bench program, REGISTRY a component registry naming the
scripted component. Needs Xvfb and xdotool. Exits 1 when a check fails.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

# Where the controls are, from the window's top left corner (its client
# area): the layout is fixed, so are they.
MENU_SETTINGS = (60, 8)
OPEN_SHIFT_BUTTON = (77, 439)
DEPOSIT_BUTTON = (77, 187)
EXECUTE_IN_OPEN_SHIFT = (419, 231)
EXECUTE_IN_DEPOSIT = (419, 225)
DEPOSIT_SUM_FIELD = (215, 131)

WINDOW_TITLE = "Тест драйвера"
ERROR_BOX_TITLE = "Ошибка"


class Failure(Exception):
    pass


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        display = announced.readline().strip()
    if not display:
        server.kill()
        raise Failure("Xvfb did not start")
    return server, ":" + display


class Session:
    def __init__(self, display, trace):
        self.display = display
        self.trace = trace
        self.origin = (0, 0)

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display},
                                capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise Failure("xdotool %s: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def find_window(self, title, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                                   env={**os.environ, "DISPLAY": self.display}, capture_output=True, text=True)
            if found.returncode == 0 and found.stdout.split():
                return found.stdout.split()[0]
            time.sleep(0.05)
        raise Failure('no window "%s" appeared' % title)

    def window_gone(self, title, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title],
                                   env={**os.environ, "DISPLAY": self.display}, capture_output=True, text=True)
            if found.returncode != 0 or not found.stdout.split():
                return
            time.sleep(0.05)
        raise Failure('the window "%s" stayed open' % title)

    def locate_main_window(self):
        window = self.find_window(WINDOW_TITLE)
        geometry = dict(line.split("=", 1) for line in
                        self.xdotool("getwindowgeometry", "--shell", window).split())
        self.origin = (int(geometry["X"]), int(geometry["Y"]))

    def click(self, where):
        x, y = self.origin[0] + where[0], self.origin[1] + where[1]
        self.xdotool("mousemove", str(x), str(y), "click", "1")

    def calls(self, member):
        if not os.path.exists(self.trace):
            return 0
        count = 0
        with open(self.trace, encoding="utf-8") as lines:
            for line in lines:
                try:
                    if json.loads(line).get("member") == member:
                        count += 1
                except json.JSONDecodeError:
                    pass  # a line being written
        return count

    def wait_for_calls(self, member, count, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.calls(member) >= count:
                return
            time.sleep(0.05)
        raise Failure("%s was called %d times, expected %d" % (member, self.calls(member), count))

    def settled_calls(self, member, quiet=0.5, timeout=20.0):
        # The count once no further call has come for a while.
        deadline = time.monotonic() + timeout
        last, since = self.calls(member), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.calls(member)
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return now
        return last

    def hold(self, key, seconds):
        self.xdotool("keydown", key)
        time.sleep(seconds)
        self.xdotool("keyup", key)


def expect(what, actual, expected):
    if actual != expected:
        raise Failure("%s: %d, expected %d" % (what, actual, expected))
    print("ok: %s: %d" % (what, actual))


def held_enter_on_the_execute_button(session):
    session.click(OPEN_SHIFT_BUTTON)
    session.click(EXECUTE_IN_OPEN_SHIFT)
    session.wait_for_calls("OpenSmen", 1)
    # The keyboard repeats a key held for more than half a second.
    session.hold("Return", 2.0)
    expect("shift openings after a click and a held Enter on the execute button",
           session.settled_calls("OpenSmen"), 2)


def held_enter_in_a_field(session):
    session.click(DEPOSIT_BUTTON)
    session.click(DEPOSIT_SUM_FIELD)
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "5")
    session.hold("Return", 2.0)
    expect("deposits after a held Enter in the sum field", session.settled_calls("Deposit"), 1)


def enter_after_a_box_closed_with_enter(session):
    before = session.calls("Deposit")
    session.click(DEPOSIT_SUM_FIELD)
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "x")
    session.click(EXECUTE_IN_DEPOSIT)
    session.find_window(ERROR_BOX_TITLE)
    session.xdotool("key", "Return")
    session.window_gone(ERROR_BOX_TITLE)
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", "7")
    session.xdotool("key", "Return")
    session.wait_for_calls("Deposit", before + 1)
    expect("deposits after the refusal's box was closed with Enter, a new sum and Enter",
           session.settled_calls("Deposit") - before, 1)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-5], file=sys.stderr)
        return 2
    program, registry = sys.argv[1], sys.argv[2]
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print("real_keys: %s is missing (apt-get install xvfb xdotool)" % tool, file=sys.stderr)
            return 1
    work = tempfile.mkdtemp(prefix="drvtest-real-keys-")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    trace = os.path.join(work, "trace.jsonl")
    server, display = start_xvfb()
    bench = None
    try:
        environment = {**os.environ, "DISPLAY": display, "QT_QPA_PLATFORM": "xcb",
                       "DRVTEST_COMPONENTS": registry, "XDG_RUNTIME_DIR": runtime,
                       "XDG_CONFIG_HOME": os.path.join(work, "config"),
                       "XDG_DATA_HOME": os.path.join(work, "data")}
        environment.pop("WAYLAND_DISPLAY", None)
        bench = subprocess.Popen([program, "--in-process", "--trace", trace], env=environment,
                                 stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "bench.log"), "w"))
        session = Session(display, trace)
        session.locate_main_window()
        session.click(MENU_SETTINGS)
        session.wait_for_calls("ShowPropPage", 1)
        # The settings are read again and the command panel shown.
        session.settled_calls("NumKKM")
        for check in (held_enter_on_the_execute_button, held_enter_in_a_field,
                      enter_after_a_box_closed_with_enter):
            check(session)
        return 0
    except Failure as failure:
        print("real_keys: FAILED: %s" % failure, file=sys.stderr)
        if os.path.exists(os.path.join(work, "bench.log")):
            with open(os.path.join(work, "bench.log"), encoding="utf-8", errors="replace") as log:
                sys.stderr.write(log.read()[-4000:])
        return 1
    finally:
        if bench is not None:
            bench.kill()
            bench.wait()
        server.kill()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
