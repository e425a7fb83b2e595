#!/usr/bin/env python3
"""Holds the README's table of commands and fields to what drvtest-run
--commands lists from the catalogue: the same commands and fields, each
field's kind and default, and, for a command that shows a report, the
sentence that names its labels ("`State` shows the state report, whose lines
... checks by these labels: "...", ...").

    check_commands_table.py DRVTEST_RUN README.md
"""
import os
import re
import subprocess
import sys

program, readme = sys.argv[1:]
# The password's default is where it comes from; no configured one is read.
environment = {key: value for key, value in os.environ.items() if key != "DRVTEST_OPERATOR_PASSWORD"}
listed = subprocess.run([program, "--commands"], env=environment, capture_output=True, check=True,
                        encoding="utf-8").stdout.split("\n\n")[0].split("\n")

fields = {}  # (unit, control) -> default, in the listing's order
labels = {}  # unit -> the report's labels
unit = None
in_labels = False
for number, line in enumerate(listed):
    heading = re.match(r"^\S+ \((\w+)\)", line)
    if heading:
        unit, in_labels = heading.group(1), False
        fields.setdefault((unit, None), None)
        continue
    field = re.match(r"^    (\w+) \((\w+)\),", line)
    if field:
        default = listed[number + 1].removeprefix("        default: ")
        fields[(unit, field.group(2))] = default
    elif line.startswith("    report lines"):
        in_labels = True
        labels[unit] = []
    elif in_labels and line.startswith("        "):
        labels[unit].append(line.strip())

with open(readme, encoding="utf-8") as file:
    text = file.read()
start = text.index("| Command (alias) | Field (control) |")
table = text[start:text.index("\n\n", start)].split("\n")[2:]
shown = {}
unit = None
for row in table:
    cells = [cell.strip() for cell in row.strip("|").split(" | ")]
    if cells[0]:
        unit = re.match(r"`(\w+)`", cells[0]).group(1)
        shown.setdefault((unit, None), None)
    field = re.match(r"`\w+` \(`(\w+)`\)", cells[1])
    if field:
        shown[(unit, field.group(1))] = cells[4]

problems = []
for key, default in fields.items():
    if key not in shown:
        problems.append(f"{key[0]}: the README's table lacks {'the command' if key[1] is None else key[1]}")
    elif key[1] is not None and default.startswith("the bench's"):
        if "password" not in shown[key]:
            problems.append(f"{key[0]} {key[1]}: the README does not say the default is the operator password")
    elif key[1] is not None and shown[key] != f"`{default}`":
        problems.append(f"{key[0]} {key[1]}: the README shows {shown[key]}, --commands `{default}`")
for key in shown:
    if key not in fields:
        problems.append(f"{key[0]}: the README's table shows {key[1] or 'the command'}, which --commands does not list")
for unit, names in labels.items():
    sentence = re.search(r"`" + unit + r"` shows [^:]*: (.*?)\.\n", text, re.DOTALL)
    if sentence is None:
        problems.append(f"{unit}: the README does not name its report's labels")
    elif re.findall(r'"[^"]+"', sentence.group(1).replace("\n", " ")) != names:
        problems.append(f"{unit}: the README names the labels {sentence.group(1)!r}, --commands {names}")
for problem in problems:
    print(problem)
print(f"{len(fields)} commands and fields, {sum(map(len, labels.values()))} report labels: "
      f"{len(problems)} not as --commands lists them")
sys.exit(1 if problems else 0)
