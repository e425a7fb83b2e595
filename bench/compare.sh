#!/usr/bin/env bash
# Runs the benchmarks of two builds side by side, interleaved: each round
# runs every benchmark program of one build and then of the other, the
# order of the two swapped from round to round, so that a load on the
# machine falls on both alike. Then every figure of the two, as the median
# over the rounds, and the ratio after/before taken round by round, with
# the middle half of those ratios as its spread.
#
#   bench/compare.sh BEFORE_BUILD AFTER_BUILD [rounds]     (default 5 rounds)
#
# Each build is a build folder with the benchmarks built (bench/run.sh
# makes one: build-bench beside bench/). Environment: BENCH_REPETITIONS (the
# Google Benchmark repetitions of each program in a round, default 4),
# BENCH_PAIRS (start-up pairs, default 10), BENCH_RUNS (runner runs, default
# 3), BENCH_TAPE_PAIRS (tape opening and following pairs, default "10 5"),
# BENCH_OUTPUT (the folder for every run's output, default a new temporary
# one, kept).
set -euo pipefail

if (($# < 2)); then
    sed -n '2,18p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit 2
fi
before="$(cd "$1" && pwd)"
after="$(cd "$2" && pwd)"
rounds="${3:-5}"
repetitions="${BENCH_REPETITIONS:-4}"
pairs="${BENCH_PAIRS:-10}"
runs="${BENCH_RUNS:-3}"
read -r tape_pairs tape_following <<<"${BENCH_TAPE_PAIRS:-10 5}"
output="${BENCH_OUTPUT:-$(mktemp -d "${TMPDIR:-/tmp}/drvtest-compare.XXXXXX")}"
mkdir -p "$output"

programs=(automation_bench scaling_bench startup_bench runner_bench tape_bench)
for build in "$before" "$after"; do
    for program in "${programs[@]}"; do
        if [ ! -x "$build/bin/$program" ]; then
            echo "compare: $build/bin/$program is not built (bench/run.sh builds the benchmarks)" >&2
            exit 2
        fi
    done
done

interleaved=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true
    --benchmark_display_aggregates_only=true)
run_program() { # build program
    case "$2" in
    automation_bench | scaling_bench) "$1/bin/$2" "${interleaved[@]}" ;;
    startup_bench) "$1/bin/$2" "$pairs" ;;
    runner_bench) "$1/bin/$2" "$runs" ;;
    tape_bench) "$1/bin/$2" "$tape_pairs" "$tape_following" ;;
    esac
}

for ((round = 1; round <= rounds; ++round)); do
    if ((round % 2)); then order=(before after); else order=(after before); fi
    for program in "${programs[@]}"; do
        for side in "${order[@]}"; do
            if [ "$side" = before ]; then build="$before"; else build="$after"; fi
            echo "compare: round $round/$rounds, $program ($side)" >&2
            run_program "$build" "$program" >"$output/$side.$program.$round.txt" 2>"$output/$side.$program.$round.log"
        done
    done
done

python3 - "$output" "$rounds" "${programs[@]}" <<'PYTHON'
import re, statistics, sys
folder, rounds, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
# A figure line (bench/figures.h): the name, padded, then the value and unit.
figure = re.compile(r"^(\S.*?|  \S.*?)\s+(-?\d+\.\d{3}) (\S+)\s+(spread|target|\(no target\))")

def figures(side, program, round_):
    out, parent, seen = {}, "", {}
    with open(f"{folder}/{side}.{program}.{round_}.txt", encoding="utf-8") as text:
        for line in text:
            match = figure.match(line.rstrip("\n"))
            if not match:
                continue
            name, value, unit = match.group(1), float(match.group(2)), match.group(3)
            if not name.startswith(" "):
                parent = name
                key = name
            else:
                key = parent + " /" + name.strip()
            seen[key] = seen.get(key, 0) + 1
            if seen[key] > 1:
                key += f" #{seen[key]}"
            out[key] = (value, unit)
    return out

def quartiles(values):
    values = sorted(values)
    def at(fraction):
        position = fraction * (len(values) - 1)
        below = int(position)
        above = min(below + 1, len(values) - 1)
        return values[below] + (values[above] - values[below]) * (position - below)
    return at(0.5), at(0.25), at(0.75)

print(f"after/before over {rounds} interleaved rounds: figures as medians over the rounds, the ratio "
      "round by round (median, middle half as spread)")
for program in programs:
    print(f"\n{program}")
    per_round = [(figures("before", program, r), figures("after", program, r)) for r in range(1, rounds + 1)]
    keys = [k for k in per_round[0][0] if all(k in b and k in a for b, a in per_round)]
    for key in keys:
        unit = per_round[0][0][key][1]
        befores = [b[key][0] for b, _ in per_round]
        afters = [a[key][0] for _, a in per_round]
        ratios = [a / b for b, a in zip(befores, afters) if b > 0]
        line = f"  {key[:70]:<70} {statistics.median(befores):10.3f} -> {statistics.median(afters):10.3f} {unit:<3}"
        if ratios:
            median, low, high = quartiles(ratios)
            line += f"  after/before {median:.3f} (spread {low:.3f}-{high:.3f})"
        print(line)
print(f"\nevery run's output: {folder}")
PYTHON
