#!/usr/bin/env python3
"""Runs drvtest-run --compare-with fresh-emulator with the registered emulator
as the driver, on a device whose settings give another serial number and
INN, and checks that the comparison reports exactly those differences, in
exactly the steps that show them (the state queries), and nothing else;
that --ignore leaves them out; and that the JUnit report passes the junit-10
check (xmllint) with a failure for each differing step and both logs.

    check_comparison.py PROGRAM XSD SCENARIO

Where the runner runs elsewhere (under a Wine that only a chroot has), the
same check in three parts:

    check_comparison.py --prepare FOLDER SCENARIO   # the devices' settings, and FOLDER/runs
    (each line of FOLDER/runs: a name and the runner's arguments, tab-separated;
     run the runner with them, XDG_CONFIG_HOME=FOLDER/NAME/config and
     XDG_DATA_HOME=FOLDER/NAME/data, its output in FOLDER/NAME.out, its exit
     status in FOLDER/NAME.status)
    check_comparison.py --check FOLDER XSD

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


def prepare(folder, scenario):
    """The two runs, each on a new register with those settings."""
    runs = {
        "differing": ["--compare-with", "fresh-emulator", "--ignore-clock", "--junit", f"{folder}/report.xml",
                      scenario],
        "ignored": ["--compare-with", "fresh-emulator", "--ignore-clock", "--ignore", "NumKKM", "--ignore", "innvx",
                    scenario],
    }
    for name in runs:
        os.makedirs(f"{folder}/{name}/config/drvtest")
        os.makedirs(f"{folder}/{name}/data")
        with open(f"{folder}/{name}/config/drvtest/emulator.ini", "w", encoding="utf-8") as settings:
            settings.write(f"[device]\nserial = {SERIAL}\ninn = {INN}\n")
    with open(f"{folder}/runs", "w", encoding="utf-8") as listing:
        for name, arguments in runs.items():
            listing.write("\t".join([name, *arguments]) + "\n")
    return runs


def run_all(program, folder, runs):
    for name, arguments in runs.items():
        environment = dict(os.environ, XDG_CONFIG_HOME=f"{folder}/{name}/config",
                           XDG_DATA_HOME=f"{folder}/{name}/data")
        result = subprocess.run([program, *arguments], env=environment, capture_output=True, text=True,
                                timeout=120)
        print(result.stdout, result.stderr)
        with open(f"{folder}/{name}.out", "w", encoding="utf-8") as out:
            out.write(result.stdout)
        with open(f"{folder}/{name}.status", "w", encoding="utf-8") as status:
            status.write(f"{result.returncode}\n")


def outcome(folder, name):
    """A run's exit status and standard output (lines ended by \\n); a
    status of None and an account when the run left no outputs."""
    try:
        with open(f"{folder}/{name}.status", encoding="utf-8") as status:
            code = int(status.read().strip())
        with open(f"{folder}/{name}.out", encoding="utf-8", errors="replace") as out:
            return code, out.read().replace("\r\n", "\n")
    except (OSError, ValueError) as error:
        return None, f"the run {name} left no outputs: {error}"


def steps(output):
    """Each step's heading line with the difference lines under it."""
    found = []
    for line in output.splitlines():
        if re.match(r"^(step|finally) \d+: ", line):
            found.append([line, []])
        elif line.startswith("    ") and found:
            found[-1][1].append(line[4:])
    return found


def check(folder, xsd):
    failures = []
    for name in ("differing", "ignored"):
        if outcome(folder, name)[0] is None:
            print("FAIL:", outcome(folder, name)[1])
            return 1
    code, output = outcome(folder, "differing")
    if code != 1:
        failures.append(f"exit status {code}, expected 1")
    compared = steps(output)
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
    if not output.endswith(summary + "\n"):
        failures.append(f"the last line is not \"{summary}\"")
    report = f"{folder}/report.xml"
    result = subprocess.run(["xmllint", "--noout", "--schema", xsd, report], capture_output=True, text=True)
    if result.returncode != 0:
        failures.append(f"the report does not pass the junit-10 check: {result.stderr}")
    else:
        with open(report, encoding="utf-8") as xml:
            text = xml.read()
        if text.count("<failure message=\"state report &quot;Заводской номер&quot;") != len(states):
            failures.append("the report has no failure naming the difference for each state query")
        if "driver:&#10;" not in text or "reference:&#10;" not in text:
            failures.append("the report's output does not hold both logs")
    code, output = outcome(folder, "ignored")
    if code != 0 or not output.endswith(f"{len(compared)} same, 0 different\n"):
        failures.append(f"with NumKKM and InnVx ignored: exit {code}:\n{output}")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"another serial number and INN: {len(states)} state queries differ exactly there, "
              f"{len(compared) - len(states)} steps the same; none with the two members ignored")
    return 1 if failures else 0


def main(argv):
    if len(argv) == 4 and argv[1] == "--prepare":
        prepare(os.path.abspath(argv[2]), os.path.abspath(argv[3]))
        return 0
    if len(argv) != 4:
        print(__doc__)
        return 2
    if shutil.which("xmllint") is None:
        print("xmllint is not installed")
        return 77
    if argv[1] == "--check":
        return check(os.path.abspath(argv[2]), argv[3])
    program, xsd, scenario = argv[1:]
    with tempfile.TemporaryDirectory() as folder:
        run_all(program, folder, prepare(folder, scenario))
        return check(folder, xsd)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
