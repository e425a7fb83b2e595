#!/usr/bin/env bash
# Builds the benchmarks in a RelWithDebInfo build of their own (the build
# type the README's figures come from) and runs them all; each prints its
# figures next to their targets, with their spread.
#
#   bench/run.sh [start-up pairs] [repetitions]      (default 30 and 12)
#
# Environment: BENCH_BUILD_DIR (default build-bench beside bench/),
# BENCH_BUILD_TYPE (default RelWithDebInfo), BENCH_JOBS (build jobs,
# default 2), BENCH_DATA_DIR (the scaling benchmark's folder, default
# /dev/shm when there is one).
#
# bench/compare.sh BEFORE_BUILD AFTER_BUILD runs the programs of two such
# builds side by side, interleaved, and prints each figure's ratio.
set -euo pipefail

pairs="${1:-30}"
repetitions="${2:-12}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${BENCH_BUILD_DIR:-$source_dir/build-bench}"
jobs="${BENCH_JOBS:-2}"

configure=(-DCMAKE_BUILD_TYPE="${BENCH_BUILD_TYPE:-RelWithDebInfo}" -DDRVTEST_BUILD_BENCH=ON -DDRVTEST_BUILD_TESTS=ON)
if command -v ninja >/dev/null; then
    configure+=(-G Ninja)
fi
if command -v ccache >/dev/null; then
    configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$source_dir" -B "$build_dir" "${configure[@]}" >/dev/null
cmake --build "$build_dir" -j"$jobs" --target automation_bench scaling_bench startup_bench runner_bench tape_bench

# Google Benchmark runs the repetitions of all benchmarks in a random
# interleaving, so that a load on the machine falls on all of them alike.
interleaved=(--benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true)
"$build_dir/bin/automation_bench" "${interleaved[@]}" --benchmark_display_aggregates_only=true
echo
"$build_dir/bin/scaling_bench" "${interleaved[@]}" --benchmark_display_aggregates_only=true
echo
"$build_dir/bin/startup_bench" "$pairs"
echo
"$build_dir/bin/runner_bench"
echo
"$build_dir/bin/tape_bench"
