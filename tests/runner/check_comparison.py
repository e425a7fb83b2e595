#!/usr/bin/env python3
"""Runs drvtest-run --compare-with fresh-emulator with the registered emulator
as the driver, on a device whose settings give another serial number and
INN, and checks that the comparison reports exactly those differences, in
exactly the steps that show them (the state queries), and nothing else;
that --ignore leaves them out; and that the JUnit report passes the junit-10
check (xmllint) with a failure for each differing step and both logs.

    check_comparison.py PROGRAM XSD SCENARIO

Exit status 77 (skipped) when xmllint is missing."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SERIAL, INN = "20000002", "7707083893"
DEFAULT_SERIAL, DEFAULT_INN = "10000001", "1234567894"
EXPECTED = [
    f'state report "Заводской номер": driver "{SERIAL}", reference "{DEFAULT_SERIAL}"',
    f'state report "ИНН": driver "{INN}", reference "{DEFAULT_INN}"',
    f"NumKKM (read): result: driver VT_I4 {SERIAL}, reference VT_I4 {DEFAULT_SERIAL}",
    f'InnVx (read): result: driver VT_BSTR "{INN}", reference VT_BSTR "{DEFAULT_INN}"',
]


def run(program, home, *arguments):
    environment = dict(os.environ, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data")
    return subprocess.run([program, *arguments], env=environment, capture_output=True, text=True, timeout=120)


def steps(output):
    """Each step's heading line with the difference lines under it."""
    found = []
    for line in output.splitlines():
        if re.match(r"^(step|finally) \d+: ", line):
            found.append([line, []])
        elif line.startswith("    ") and found:
            found[-1][1].append(line[4:])
    return found


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    program, xsd, scenario = argv[1:]
    if shutil.which("xmllint") is None:
        print("xmllint is not installed")
        return 77
    failures = []
    with tempfile.TemporaryDirectory() as home, tempfile.TemporaryDirectory() as second_home:
        # Each run on a new register with those settings.
        for folder in (home, second_home):
            os.makedirs(f"{folder}/config/drvtest")
            with open(f"{folder}/config/drvtest/emulator.ini", "w", encoding="utf-8") as settings:
                settings.write(f"[device]\nserial = {SERIAL}\ninn = {INN}\n")
        report = f"{home}/report.xml"
        result = run(program, home, "--compare-with", "fresh-emulator", "--ignore-clock", "--junit", report,
                     scenario)
        print(result.stdout, result.stderr)
        if result.returncode != 1:
            failures.append(f"exit status {result.returncode}, expected 1")
        compared = steps(result.stdout)
        states = [step for step in compared if ": State" in step[0]]
        if not states:
            failures.append("the scenario has no state query to show the serial number and the INN")
        for heading, differences in compared:
            if ": State" in heading:
                if not heading.endswith("DIFFERENT (4 differences)") or differences != EXPECTED:
                    failures.append(f"{heading}: expected the four differences, got {differences}")
            elif not heading.endswith(": same"):
                failures.append(f"{heading}: expected no difference")
        summary = f"{len(compared) - len(states)} same, {len(states)} different"
        if not result.stdout.endswith(summary + "\n"):
            failures.append(f"the last line is not \"{summary}\"")
        check = subprocess.run(["xmllint", "--noout", "--schema", xsd, report], capture_output=True, text=True)
        if check.returncode != 0:
            failures.append(f"the report does not pass the junit-10 check: {check.stderr}")
        with open(report, encoding="utf-8") as xml:
            text = xml.read()
        if text.count("<failure message=\"state report &quot;Заводской номер&quot;") != len(states):
            failures.append("the report has no failure naming the difference for each state query")
        if "driver:&#10;" not in text or "reference:&#10;" not in text:
            failures.append("the report's output does not hold both logs")
        ignored = run(program, second_home, "--compare-with", "fresh-emulator", "--ignore-clock", "--ignore", "NumKKM",
                      "--ignore", "innvx", scenario)
        if ignored.returncode != 0 or not ignored.stdout.endswith(f"{len(compared)} same, 0 different\n"):
            failures.append(f"with NumKKM and InnVx ignored: exit {ignored.returncode}:\n{ignored.stdout}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
