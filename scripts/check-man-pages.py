#!/usr/bin/env python3
"""Checks the installed manual pages against their programs (the man_pages
test): installs a build's pages into a temporary prefix, then for each page
checks that it is there, compressed without a time stamp, that its NAME line
reads "name \\- summary", that it names every option and variable of its
program's --help as typed (run without a display, as the page was made) and
that man renders it without a warning.

    check-man-pages.py --build BUILD_DIR [--mandir share/man] [--cmake CMAKE] NAME:SECTION:PROGRAM...
"""

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

OPTION = re.compile(r"(?<![\w-])--[a-z][a-z-]*")
VARIABLE = re.compile(r"^ +(DRVTEST_[A-Z_]+) ", re.MULTILINE)


def help_text(program):
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    done = subprocess.run([program, "--help"], env=environment, capture_output=True, timeout=60, check=False)
    if done.returncode != 0:
        raise AssertionError(f"{program} --help without a display exited with {done.returncode}")
    return done.stdout.decode("utf-8")


def render_warnings(page):
    """What man (as lintian runs it) or groff says about the page."""
    if shutil.which("man"):
        command = ["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page]
    else:
        command = ["groff", "-man", "-ww", "-z", "-Tutf8", page]
    environment = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    done = subprocess.run(command, env=environment, capture_output=True, check=False)
    return done.returncode, done.stderr.decode(errors="replace").strip()


def check_page(prefix, mandir, name, section, program):
    problems = []
    path = os.path.join(prefix, mandir, f"man{section}", f"{name}.{section}.gz")
    if not os.path.isfile(path):
        return [f"{path} is not installed"]
    with open(path, "rb") as raw:
        header = raw.read(10)
    if header[:2] != b"\x1f\x8b" or header[4:8] != b"\0\0\0\0":
        problems.append(f"{path} is not gzip without a time stamp")
    text = gzip.decompress(open(path, "rb").read()).decode("utf-8")
    if not re.search(rf"^\.SH NAME\n{re.escape(name.replace('-', chr(92) + '-'))} \\- \S", text, re.MULTILINE):
        problems.append(f"{name}.{section}: no NAME line \"{name} \\- ...\"")
    help_ = help_text(program)
    wanted = sorted(set(OPTION.findall(help_)) | set(VARIABLE.findall(help_)))
    if len(wanted) < 3:
        problems.append(f"{program} --help names only {wanted}: not the help expected")
    for item in wanted:
        if item.replace("-", "\\-") not in text:
            problems.append(f"{name}.{section} does not name {item}, which {name} --help does")
    status, warnings = render_warnings(path)
    if status != 0 or warnings:
        problems.append(f"{name}.{section} does not render cleanly (exit {status}): {warnings}")
    if not problems:
        print(f"ok: {name}({section}) names all {len(wanted)} options and variables of its help: {' '.join(wanted)}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--mandir", default="share/man")
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("pages", nargs="+", metavar="NAME:SECTION:PROGRAM")
    arguments = parser.parse_args()
    problems = []
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(
            [arguments.cmake, "--install", arguments.build, "--component", "man", "--prefix", prefix],
            check=True,
            stdout=subprocess.DEVNULL,
        )
        for page in arguments.pages:
            name, section, program = page.split(":", 2)
            problems += check_page(prefix, arguments.mandir, name, section, program)
    for problem in problems:
        print(f"FAIL: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
