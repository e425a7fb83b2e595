#!/usr/bin/env python3
"""Ends drvtest-run in one of many ways and checks what it leaves behind: the
exit status, a JUnit report that an outside validator (xmllint) reads against
the junit-10 constraints, that report's verdict (never an earlier run's green
one), whether the "finally" steps ran, and that no temporary file is left.

    check_endings.py CASE PROGRAM XSD SLOW_SCENARIO [--repeat N]

The runner plays SLOW_SCENARIO against a component that takes a second and a
half per shift opening (four openings, then a "finally" step). CASE is a row
of ENDINGS below. Exit status 77 (skipped) when xmllint is missing.
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

GREEN = ('<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="1" failures="0" errors="0" time="0.000">\n'
         '  <testsuite name="earlier" tests="1" failures="0" errors="0" skipped="0" time="0.000">\n'
         '    <testcase classname="earlier" name="an earlier green run" time="0.000"/>\n'
         '  </testsuite>\n</testsuites>\n')

FINALLY = "step 5: finally: leave no receipt open"


def finally_ran(text):
    """Whether the report shows the "finally" step run (passed or not)."""
    for case in ElementTree.fromstring(text).iter("testcase"):
        if case.get("name") == FINALLY:
            return case.find("skipped") is None and case.find("error") is None
    return False


def polite(name, first=2.2):
    """One signal during the second opening: the step running is an error,
    the "finally" step runs, the status is the signal's."""
    number = getattr(signal, name)
    return dict(signals=[(first, number)], status=128 + number,
                contains=[f"the run was interrupted by {name}"], finally_ran=True)


ENDINGS = {
    "SIGINT": polite("SIGINT"),
    "SIGTERM": polite("SIGTERM"),
    "SIGHUP": polite("SIGHUP"),
    "SIGPIPE": polite("SIGPIPE"),
    "SIGQUIT": polite("SIGQUIT"),
    # Ctrl-C in a terminal, a CI agent ending its job: the whole process
    # group hears it, the component host must not.
    "group-SIGINT": dict(polite("SIGINT"), group=True),
    "group-SIGTERM": dict(polite("SIGTERM"), group=True),
    # A second signal does not wait for the "finally" steps.
    "twice": dict(signals=[(2.2, signal.SIGINT), (2.5, signal.SIGINT)], status=130,
                  contains=["the run was interrupted by SIGINT"], finally_ran=False),
    # Before the run has begun: the report says it did not finish.
    "at-once": dict(signals=[(0.5, signal.SIGTERM)], status=143, contains=[], finally_ran=None),
    # Signals the runner does not handle, and SIGKILL: the report put in
    # place at the start stays, red.
    "SIGKILL": dict(signals=[(2.2, signal.SIGKILL)], status=128 + signal.SIGKILL,
                    contains=["the run did not finish"], finally_ran=None),
    "SIGUSR1": dict(signals=[(2.2, signal.SIGUSR1)], status=128 + signal.SIGUSR1,
                    contains=["the run did not finish"], finally_ran=None),
    "SIGALRM": dict(signals=[(2.2, signal.SIGALRM)], status=128 + signal.SIGALRM,
                    contains=["the run did not finish"], finally_ran=None),
    # A usage error: the run never begins, the report says so.
    "usage": dict(signals=[], status=2, options=["--call-timeout", "0"],
                  contains=["the run did not begin: --call-timeout"], finally_ran=None),
    # Any moment at all, the end of the run included.
    "random": dict(random=True),
}


def run_once(case, program, xsd, scenario, folder):
    report = os.path.join(folder, "report.xml")
    with open(report, "w", encoding="utf-8") as file:
        file.write(GREEN)
    if case.get("random"):
        number = random.choice([signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
        moment = random.uniform(0.3, 7.0)
        case = dict(signals=[(moment, number)], status=None, contains=[], finally_ran=None, accept=number)
        print(f"signal {number} after {moment:.2f} s")
    command = [program, "--junit", report] + case.get("options", []) + [scenario]
    runner = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              start_new_session=case.get("group", False))
    started = time.monotonic()
    for moment, number in case["signals"]:
        time.sleep(max(0.0, started + moment - time.monotonic()))
        if case.get("group"):
            os.killpg(runner.pid, number)
        else:
            runner.send_signal(number)
    output, _ = runner.communicate(timeout=120)
    print(output.decode("utf-8", "replace"))
    ended = runner.returncode
    if ended < 0:  # ended by a signal, as a shell shows it
        ended = 128 - ended
    problems = []
    if case.get("accept") is not None:
        # Either the run had ended, or the signal ended it.
        if ended not in (0, 128 + case["accept"]):
            problems.append(f"exit status {ended}, expected 0 or {128 + case['accept']}")
    elif ended != case["status"]:
        problems.append(f"exit status {ended}, expected {case['status']}")
    with open(report, encoding="utf-8") as file:
        text = file.read()
    print(text)
    if text == GREEN:
        problems.append("the earlier run's green report is still there")
    if ended != 0 and 'errors="0"' in text.split("\n")[1] and 'failures="0"' in text.split("\n")[1]:
        problems.append("the run failed, yet its report is green")
    check = subprocess.run([shutil.which("xmllint"), "--noout", "--schema", xsd, report],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if check.returncode != 0:
        problems.append("the report does not validate: " + check.stdout.decode("utf-8", "replace"))
    for piece in case["contains"]:
        if piece not in text:
            problems.append(f"the report does not contain {piece!r}")
    if case["finally_ran"] is not None and check.returncode == 0 and finally_ran(text) != case["finally_ran"]:
        problems.append("the finally step " + ("did not run" if case["finally_ran"] else "ran"))
    left = sorted(set(os.listdir(folder)) - {"report.xml"})
    if left:
        problems.append(f"files left behind: {left}")
    return problems


def main(argv):
    if len(argv) < 5 or argv[1] not in ENDINGS:
        print(__doc__)
        print("cases: " + ", ".join(ENDINGS))
        return 2
    name, program, xsd, scenario = argv[1:5]
    repeat = int(argv[argv.index("--repeat") + 1]) if "--repeat" in argv else 1
    if shutil.which("xmllint") is None:
        print("xmllint is not installed (libxml2-utils)")
        return 77
    failed = False
    for attempt in range(repeat):
        with tempfile.TemporaryDirectory() as folder:
            problems = run_once(ENDINGS[name], program, xsd, scenario, folder)
        for problem in problems:
            print(f"FAILED ({name}, run {attempt + 1}): {problem}")
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
