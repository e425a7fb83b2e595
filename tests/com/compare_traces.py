#!/usr/bin/env python3
"""Compares two call traces (JSON Lines, as drvtest-run --trace writes them)
access by access: the member, its kind, every argument as sent and after the
call, the result, the status and the description must be the same. When each
access began and how long it took are left out, and so is every member named
with --ignore (a member that reads the clock, say).

    compare_traces.py [--ignore MEMBER]... EXPECTED.jsonl ACTUAL.jsonl
    compare_traces.py --crossing TRACE.jsonl...

Prints each difference with the line numbers in both files; exit status 0
when the traces are the same (and not empty), 1 when they differ, 2 when a
trace cannot be read.

--crossing checks that the traces, taken together, hold what a comparison
must have seen cross the boundary: an argument passed by reference with its
value after the call, a text beyond ASCII sent to the component, and one
coming back from it (a result, a description or a by-reference value)."""

import argparse
import json
import sys

TIMING = ("time", "duration_us")


class TraceError(Exception):
    pass


def read_trace(path, ignored):
    """The accesses of a trace as (line number, access without timing)."""
    accesses = []
    try:
        with open(path, encoding="utf-8") as trace:
            for number, line in enumerate(trace, start=1):
                if not line.strip():
                    continue
                try:
                    access = json.loads(line)
                except json.JSONDecodeError as error:
                    raise TraceError(f"{path}:{number}: not JSON: {error}") from None
                if not isinstance(access, dict) or "member" not in access:
                    raise TraceError(f"{path}:{number}: not an access (no member)")
                if access["member"] in ignored:
                    continue
                accesses.append((number, {k: v for k, v in access.items() if k not in TIMING}))
    except (OSError, UnicodeDecodeError) as error:
        raise TraceError(f"{path}: {error}") from None
    return accesses


def differences(expected, actual, where=""):
    """Each place where two JSON values differ, as 'where: expected vs actual'."""
    if isinstance(expected, dict) and isinstance(actual, dict):
        for key in sorted(set(expected) | set(actual)):
            if key not in actual:
                yield f"{where}.{key}: missing"
            elif key not in expected:
                yield f"{where}.{key}: unexpected {json.dumps(actual[key], ensure_ascii=False)}"
            else:
                yield from differences(expected[key], actual[key], f"{where}.{key}")
    elif isinstance(expected, list) and isinstance(actual, list) and len(expected) == len(actual):
        for index, (left, right) in enumerate(zip(expected, actual)):
            yield from differences(left, right, f"{where}[{index}]")
    elif expected != actual or type(expected) is not type(actual):
        yield (f"{where or 'access'}: {json.dumps(expected, ensure_ascii=False)} "
               f"vs {json.dumps(actual, ensure_ascii=False)}")


def compare(expected_path, actual_path, ignored):
    expected = read_trace(expected_path, ignored)
    actual = read_trace(actual_path, ignored)
    if not expected:
        raise TraceError(f"{expected_path}: no accesses to compare")
    found = []
    for (left_line, left), (right_line, right) in zip(expected, actual):
        for difference in differences(left, right):
            found.append(f"lines {left_line}/{right_line} ({left.get('member')}): {difference.lstrip('.')}")
    if len(expected) != len(actual):
        found.append(f"{len(expected)} accesses against {len(actual)}")
    return len(expected), found


def beyond_ascii(value):
    return isinstance(value, str) and any(ord(c) > 127 for c in value)


def crossing(paths):
    """What crossed in the traces: counts of by-reference arguments, texts
    beyond ASCII sent and such texts received."""
    counts = {"by-reference arguments with their value after the call": 0,
              "texts beyond ASCII sent": 0,
              "texts beyond ASCII received": 0}
    for path in paths:
        for _, access in read_trace(path, set()):
            for argument in access.get("args") or []:
                if argument.get("byref") and "after" in argument:
                    counts["by-reference arguments with their value after the call"] += 1
                    if beyond_ascii(argument["after"]) and argument["after"] != argument.get("value"):
                        counts["texts beyond ASCII received"] += 1
                if beyond_ascii(argument.get("value")):
                    counts["texts beyond ASCII sent"] += 1
            result = access.get("result") or {}
            if beyond_ascii(result.get("value")) or beyond_ascii(access.get("description")):
                counts["texts beyond ASCII received"] += 1
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--ignore", action="append", default=[], metavar="MEMBER")
    parser.add_argument("--crossing", action="store_true")
    parser.add_argument("traces", nargs="+", metavar="TRACE")
    arguments = parser.parse_args()
    if arguments.crossing:
        try:
            counts = crossing(arguments.traces)
        except TraceError as error:
            print(f"compare_traces: {error}", file=sys.stderr)
            return 2
        for what, count in counts.items():
            print(f"{count} {what}")
        return 0 if all(counts.values()) else 1
    if len(arguments.traces) != 2:
        parser.error("give two traces to compare (or --crossing)")
    arguments.expected, arguments.actual = arguments.traces
    try:
        count, found = compare(arguments.expected, arguments.actual, set(arguments.ignore))
    except TraceError as error:
        print(f"compare_traces: {error}", file=sys.stderr)
        return 2
    for line in found[:20]:
        print(line)
    if len(found) > 20:
        print(f"... and {len(found) - 20} more differences")
    if found:
        return 1
    print(f"{count} accesses, the same")
    return 0


if __name__ == "__main__":
    sys.exit(main())
