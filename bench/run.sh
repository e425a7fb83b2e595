#!/usr/bin/env bash
# Builds the benchmarks in a release build of their own and runs them all;
# each prints its figures next to their targets.
#
#   bench/run.sh [start-up runs]      (default 30)
#
# Environment: BENCH_BUILD_DIR (default build-bench beside bench/),
# BENCH_BUILD_TYPE (default Release), BENCH_JOBS (build jobs, default 2).
set -euo pipefail

runs="${1:-30}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BENCH_BUILD_DIR:-$source_dir/build-bench}"
jobs="${BENCH_JOBS:-2}"

generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="${BENCH_BUILD_TYPE:-Release}" \
    -DDRVTEST_BUILD_BENCH=ON -DDRVTEST_BUILD_TESTS=ON >/dev/null
cmake --build "$build_dir" -j"$jobs" --target automation_bench startup_bench runner_bench

"$build_dir/bin/automation_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=false
echo
"$build_dir/bin/startup_bench" "$runs"
echo
"$build_dir/bin/runner_bench"
