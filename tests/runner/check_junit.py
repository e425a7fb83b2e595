#!/usr/bin/env python3
"""Runs drvtest-run with a JUnit report and checks the report with an outside
validator (xmllint) against the junit-10 constraints.

    check_junit.py PROGRAM XSD STATUS [--signal NAME --after SECONDS]
                   [--contains TEXT]... [--prints TEXT]... -- ARGUMENTS...

STATUS is the exit status expected; with --signal the runner is sent that
signal once it has run for SECONDS, and it must end as the signal ends a
program (the shell's 128 + the signal's number). Each --contains text must
appear in the report, each --prints text in the runner's output. Exit status 77 (skipped) when xmllint is missing.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def main(argv):
    if "--" not in argv:
        print(__doc__)
        return 2
    split = argv.index("--")
    options, arguments = argv[1:split], argv[split + 1:]
    program, xsd, status = options[0], options[1], int(options[2])
    sent, after, wanted, printed = None, 0.0, [], []
    rest = options[3:]
    while rest:
        if rest[0] == "--signal":
            sent = getattr(signal, rest[1])
        elif rest[0] == "--after":
            after = float(rest[1])
        elif rest[0] == "--contains":
            wanted.append(rest[1])
        elif rest[0] == "--prints":
            printed.append(rest[1])
        else:
            print("unknown option " + rest[0])
            return 2
        rest = rest[2:]
    xmllint = shutil.which("xmllint")
    if xmllint is None:
        print("xmllint is not installed (libxml2-utils)")
        return 77

    with tempfile.TemporaryDirectory() as folder:
        report = os.path.join(folder, "report.xml")
        runner = subprocess.Popen([program, "--junit", report] + arguments,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if sent is not None:
            time.sleep(after)
            runner.send_signal(sent)
        output, _ = runner.communicate(timeout=120)
        shown = output.decode("utf-8", "replace")
        print(shown)
        ended = runner.returncode
        if ended < 0:  # ended by a signal, as a shell shows it
            ended = 128 - ended
        expected = 128 + sent if sent is not None else status
        failed = False
        if ended != expected:
            print(f"FAILED: exit status {ended}, expected {expected}")
            failed = True
        if not os.path.exists(report):
            print("FAILED: no report was written")
            return 1
        with open(report, encoding="utf-8") as file:
            text = file.read()
        print(text)
        check = subprocess.run([xmllint, "--noout", "--schema", xsd, report],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        print(check.stdout.decode("utf-8", "replace"))
        if check.returncode != 0:
            print("FAILED: the report does not validate")
            failed = True
        for piece in printed:
            if piece not in shown:
                print(f"FAILED: the runner did not print {piece!r}")
                failed = True
        for piece in wanted:
            if piece not in text:
                print(f"FAILED: the report does not contain {piece!r}")
                failed = True
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
