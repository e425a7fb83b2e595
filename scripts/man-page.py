#!/usr/bin/env python3
"""Writes a program's manual page from its --help, at build time, so that the
page says what the program says.

    man-page.py --program PATH --name NAME --section N --summary TEXT
                --version VERSION --output FILE.N.gz

The program runs without a display (DISPLAY, WAYLAND_DISPLAY and
QT_QPA_PLATFORM removed): its help must need none. The help text is read as
the bench's programs write it:

- a "Usage:" line and the lines indented under it: the synopsis;
- a line "Heading:" (a capitalised word or few, a colon, maybe text after):
  a section of its own ("Options:", "Environment:", "Exit status: ...");
- an indented term (an option, or a variable in capitals) with its text two
  blanks after it or on the lines indented under it: one entry of a list;
- anything else: running text, a blank line between paragraphs.

The page is compressed without a time stamp or a file name, so that the same
help gives the same file.
"""

import argparse
import gzip
import os
import re
import subprocess
import sys

SECTION_ORDER = ["DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT"]

HEADING = re.compile(r"^([A-Z][A-Za-z ]{0,30}):(?: +(.*))?$")
# An indented term: options ("-h, --help", "--trace <FILE>", "--connection
# KEY=VALUE") or a variable; its text after two blanks, if on the same line.
ENTRY = re.compile(r"^( +)(-\S.*?|[A-Z][A-Z0-9_]+)(?: {2,}(\S.*))?$")
OPTION_IN_TEXT = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def fail(message):
    print(f"man-page: {message}", file=sys.stderr)
    sys.exit(1)


def help_text(program):
    environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    try:
        done = subprocess.run([program, "--help"], env=environment, capture_output=True, timeout=60, check=False)
    except (OSError, subprocess.TimeoutExpired) as e:
        fail(f"{program} --help did not run to its end without a display: {e}")
    if done.returncode != 0 or not done.stdout.strip():
        fail(
            f"{program} --help, without a display, exited with {done.returncode} and printed "
            f"{len(done.stdout)} bytes (help must need no display):\n{done.stderr.decode(errors='replace')}"
        )
    return done.stdout.decode("utf-8")


def escape(text):
    """Running text for roff: backslashes kept, a line never read as a request."""
    text = text.replace("\\", "\\e")
    return "\\&" + text if text.startswith((".", "'")) else text


def code(text):
    """Text that is typed as shown: its hyphens are minus signs."""
    return escape(text).replace("-", "\\-")


def with_options(text):
    """Running text in which option names are typed as shown."""
    return OPTION_IN_TEXT.sub(lambda m: m.group(1).replace("-", "\\-"), escape(text))


def term(text):
    """A list entry's term: option names and variables bold, arguments italic."""
    parts = []
    for alternative in text.split(", "):
        words = []
        for word in alternative.split(" "):
            bare = word.strip("<>")
            if word.startswith("-") or re.fullmatch(r"[A-Z][A-Z0-9_]+", word) and alternative == text == word:
                name, equals, argument = word.partition("=")
                words.append(f"\\fB{code(name)}\\fR" + (f"=\\fI{code(argument)}\\fR" if equals else ""))
            else:
                words.append(f"\\fI{code(bare)}\\fR")
        parts.append(" ".join(words))
    return ", ".join(parts)


class Page:
    def __init__(self):
        self.sections = {}
        self.current = "DESCRIPTION"
        self.entry = None  # (indent, lines of its text) while an entry is open

    def lines(self):
        return self.sections.setdefault(self.current, [])

    def heading(self, title):
        self.close_entry()
        self.current = title.upper()

    def close_entry(self):
        if self.entry is not None:
            self.lines().append(with_options(" ".join(self.entry[1])))
            self.entry = None

    def paragraph_break(self):
        self.close_entry()
        lines = self.lines()
        if lines and lines[-1] != ".PP":
            lines.append(".PP")

    def add_entry(self, indent, name, text):
        self.close_entry()
        if self.current == "DESCRIPTION" and name.startswith("-"):
            self.current = "OPTIONS"
        self.lines().extend([".TP", term(name)])
        self.entry = (indent, [text] if text else [])

    def add_text(self, line):
        if self.entry is not None and len(line) - len(line.lstrip()) > self.entry[0]:
            self.entry[1].append(line.strip())
            return
        self.close_entry()
        self.lines().append(with_options(line.strip()))

    def roff(self):
        self.close_entry()
        order = SECTION_ORDER + [s for s in self.sections if s not in SECTION_ORDER]
        out = []
        for title in order:
            body = self.sections.get(title, [])
            while body and body[0] == ".PP":
                body.pop(0)
            while body and body[-1] == ".PP":
                body.pop()
            if body:
                out.append(f'.SH "{title}"' if " " in title else f".SH {title}")
                out.extend(body)
        return out


def convert(text, program, name):
    lines = [line.rstrip() for line in text.replace(program, name).splitlines()]
    usage_at = next((i for i, line in enumerate(lines) if line.lower().startswith("usage: ")), None)
    if usage_at is None:
        fail(f"{name} --help has no \"Usage:\" line")
    synopsis = [lines[usage_at][len("usage: "):]]
    end = usage_at + 1
    # Further usage forms start with the name, continued ones are indented
    # deeper than a list; a list right under the usage is not the synopsis.
    while end < len(lines) and (
        lines[end].strip().startswith(name + " ") or lines[end].startswith(" " * 6) and lines[end].strip()
    ):
        synopsis.append(lines[end].strip() if lines[end].strip().startswith(name) else "    " + lines[end].strip())
        end += 1

    page = Page()
    # What comes before the usage line describes the program ("name: what it is").
    for line in lines[:usage_at]:
        if line.startswith(name + ": "):
            line = line[len(name) + 2 :]
            line = line[:1].upper() + line[1:]
        page.add_text(line)
    for line in lines[end:]:
        if not line.strip():
            page.paragraph_break()
        elif (heading := HEADING.match(line)) is not None:
            page.heading(heading.group(1))
            if heading.group(2):
                page.add_text(heading.group(2))
        elif (entry := ENTRY.match(line)) is not None and not (
            page.entry is not None and len(entry.group(1)) > page.entry[0]
        ):
            page.add_entry(len(entry.group(1)), entry.group(2), entry.group(3))
        else:
            page.add_text(line)

    out_synopsis = [".nf"]
    for line in synopsis:
        if line.startswith(name):
            line = f"\\fB{code(name)}\\fR" + code(line[len(name):])
        else:
            line = code(line)
        out_synopsis.append(line)
    out_synopsis.append(".fi")
    return out_synopsis, page.roff()


def main():
    parser = argparse.ArgumentParser(description="A manual page from a program's --help.")
    parser.add_argument("--program", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--section", required=True)
    parser.add_argument("--summary", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--output", required=True)
    arguments = parser.parse_args()

    synopsis, body = convert(help_text(arguments.program), arguments.program, arguments.name)
    page = [
        f'.TH {code(arguments.name.upper())} {arguments.section} "" "drvtest {arguments.version}" "User Commands"',
        ".SH NAME",
        f"{code(arguments.name)} \\- {escape(arguments.summary)}",
        ".SH SYNOPSIS",
        *synopsis,
        *body,
    ]
    data = ("\n".join(page) + "\n").encode("utf-8")
    temporary = arguments.output + ".tmp"
    with open(temporary, "wb") as raw, gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as out:
        out.write(data)
    os.replace(temporary, arguments.output)


if __name__ == "__main__":
    main()
