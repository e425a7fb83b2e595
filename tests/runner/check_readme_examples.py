#!/usr/bin/env python3
"""Runs every scenario and every step the README shows against the bundled
emulator, each on a new register (--fresh-device), then all of them together
in one run (--fresh-device=each: each file on a new register of its own, as
the README's scenarios assume), and checks that each does what the README
says it does.

What counts as an example: a code block, or a `code span` in a paragraph or a
table row, that reads as a JSON object holding "steps" (a scenario, run as it
is) or one of a step's own keys "command", "read", "put", "call" (a step,
wrapped into {"steps": [STEP]}). A block or span that starts like one but does
not read as JSON is a fault: every example runs.

Each must also be valid under the scenario schema (drvtest-run --schema), when
python3-jsonschema is installed.

What it must give: every step passes, unless the README quotes the console's
line of its failure after it (`step 1: ...: FAILED: ...`) before the next
example: in the rest of its paragraph or table row, or, for a code block, in
the paragraph right after it. Then the run fails with exactly those lines.

    check_readme_examples.py DRVTEST_RUN README.md [--expect-problems LINE...]

With --expect-problems (its own test, on a page of faults) the check passes
when it finds a fault on exactly these lines of the page and nowhere else.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

STEP_KEYS = ("command", "read", "put", "call")
# A step's own key first, or a scenario's key anywhere.
LOOKS_LIKE_EXAMPLE = re.compile(r'^\{\s*"(command|read|put|call)"|^\{[^`]*"(steps|setup|finally)"\s*:')
STATED_FAILURE = re.compile(r"^(step|finally) \d+: .*: FAILED: ")
CODE_SPAN = re.compile(r"`([^`]+)`")


class Example:
    def __init__(self, line, scenario):
        self.line = line  # where the README shows it, from 1
        self.scenario = scenario
        self.failures = []  # the console lines the README says it gives


def kind_of(value):
    """"scenario", "step" or None for a JSON value found in the text."""
    if not isinstance(value, dict):
        return None
    if "steps" in value:
        return "scenario"
    if any(key in value for key in STEP_KEYS):
        return "step"
    return None


def chunks(lines):
    """The page in runs of non-blank lines: (first line number, lines, is code)."""
    out = []
    fence = None
    current = []
    start = 0
    for number, line in enumerate(lines, 1):
        if fence is not None:
            if line.strip().startswith("```"):
                out.append((fence, current, True))
                fence, current = None, []
            else:
                current.append(line)
            continue
        if line.strip().startswith("```"):
            if current:
                out.append((start, current, False))
            fence, current = number + 1, []
            continue
        if not line.strip():
            if current:
                out.append((start, current, False))
            current = []
            continue
        if not current:
            start = number
        current.append(line)
    if current:
        out.append((start, current, False))
    # An indented run is code, unless it continues a list item.
    marked = []
    previous_list = False
    for start, block, fenced in out:
        code = fenced or (all(line.startswith("    ") for line in block) and not previous_list)
        marked.append((start, block, code))
        previous_list = not code and block[0].lstrip().startswith(("- ", "* ", "1. "))
    return marked


def examples_of(path):
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    examples = []
    problems = []

    def take(line, text):
        """The example `text` shows, or None when it shows none."""
        if not LOOKS_LIKE_EXAMPLE.match(text):
            return None
        try:
            value = json.loads(text)
        except json.JSONDecodeError as error:
            problems.append((line, f"an example that does not read as JSON ({error.msg}): {text[:80]}"))
            return None
        kind = kind_of(value)
        if kind is None:
            return None
        example = Example(line, value if kind == "scenario" else {"steps": [value]})
        examples.append(example)
        return example

    def stated_failures(example, text_after):
        for span in CODE_SPAN.findall(text_after):
            if example is not None and STATED_FAILURE.match(span):
                example.failures.append(span)

    blocks = chunks(lines)
    for index, (start, block, code) in enumerate(blocks):
        if code:
            text = "\n".join(line[4:] if line.startswith("    ") else line for line in block).strip()
            example = take(start, text)
            if example is not None and index + 1 < len(blocks) and not blocks[index + 1][2]:
                stated_failures(example, " ".join(blocks[index + 1][1]))
            continue
        # A table row is a context of its own; a paragraph is one.
        rows = block if block[0].lstrip().startswith("|") else [" ".join(block)]
        for offset, row in enumerate(rows):
            line = start + offset if len(rows) > 1 else start
            spans = list(CODE_SPAN.finditer(row))
            for number, span in enumerate(spans):
                example = take(line, span.group(1))
                if example is None:
                    continue
                # The text up to the next example is this one's.
                following = row[span.end():]
                for later in spans[number + 1:]:
                    if LOOKS_LIKE_EXAMPLE.match(later.group(1)):
                        following = row[span.end():later.start()]
                        break
                stated_failures(example, following)
    return examples, problems


def schema_validator(program):
    """The outside validator of the runner's schema, or None without one."""
    try:
        import jsonschema
    except ImportError:
        print("python3-jsonschema is not installed: the examples are not checked against the schema")
        return None
    schema = json.loads(subprocess.run([program, "--schema"], check=True, capture_output=True).stdout)
    return jsonschema.Draft202012Validator(schema)


def run(program, files, environment):
    # Each scenario file on a new register of its own, in one run when there
    # are several.
    done = subprocess.run([program, "--fresh-device=each", *files], env=environment, capture_output=True,
                          timeout=300, check=False)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def unmet(example, output):
    """What in the output of the example's run differs from what the README says."""
    failed = [line for line in output.split("\n") if STATED_FAILURE.match(line)]
    if failed != example.failures:
        said = "\n        ".join(example.failures) or "(every step passes)"
        got = "\n        ".join(failed) or "(every step passed)"
        return f"the README says:\n        {said}\n    the run gave:\n        {got}"
    if not re.search(r"^\d+ passed, \d+ failed", output, re.MULTILINE):
        return "the run printed no totals"
    return None


def main():
    program, readme, *rest = sys.argv[1:]
    expected_problem_lines = None
    if rest[:1] == ["--expect-problems"]:
        expected_problem_lines = sorted(int(line) for line in rest[1:])
    examples, problems = examples_of(readme)
    validator = schema_validator(program)
    if validator is not None:
        for example in examples:
            for error in list(validator.iter_errors(example.scenario))[:1]:
                problems.append((example.line, f"not valid under the schema: {error.message[:200]}"))
    environment = dict(os.environ)
    with tempfile.TemporaryDirectory() as folder:
        files = []
        for number, example in enumerate(examples, 1):
            file = os.path.join(folder, f"example-{number:02}-line-{example.line}.json")
            with open(file, "w", encoding="utf-8") as out:
                json.dump(example.scenario, out, ensure_ascii=False, indent=2)
            files.append(file)
            status, output, errors = run(program, [file], environment)
            if status not in (0, 1):
                wrong = f"the run ended with exit status {status}: {errors.strip()}"
            else:
                wrong = unmet(example, output)
            if wrong is None and status != (1 if example.failures else 0):
                wrong = f"exit status {status}: {errors.strip()}"
            if wrong is not None:
                problems.append((example.line, wrong))
            print(f"line {example.line}: {'as the README says' if wrong is None else 'NOT as the README says'}")
        # All of them in one run of the runner, one after the other: each
        # still does what the README says.
        if files and expected_problem_lines is None:
            status, output, errors = run(program, files, environment)
            sections = re.split(r"^== (.*)\n", output, flags=re.MULTILINE)
            outputs = dict(zip(sections[1::2], sections[2::2]))
            for example, file in zip(examples, files):
                wrong = unmet(example, outputs.get(file, "") + "\n0 passed, 0 failed")
                if wrong is not None:
                    problems.append((example.line, "run together with the others: " + wrong))
            if status != (1 if any(example.failures for example in examples) else 0):
                problems.append((0, f"run together, the examples ended with exit status {status}: {errors.strip()}"))
            print(f"{len(examples)} examples run together: exit status {status}")
    problems.sort(key=lambda problem: problem[0])
    for line, problem in problems:
        print(f"{readme}:{line}: {problem}")
    if expected_problem_lines is not None:
        found = sorted({line for line, _ in problems})
        if found != expected_problem_lines:
            print(f"expected faults on lines {expected_problem_lines}, found them on {found}")
            return 1
        print(f"the faults on lines {found} are found, and no others")
        return 0
    if not examples:
        print(f"{readme}: no example found")
        return 1
    print(f"{len(examples)} examples, {len(problems)} not as the README says")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
