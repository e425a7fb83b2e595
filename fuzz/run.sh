#!/usr/bin/env bash
# Builds the fuzzers (typed numbers, Variant coercions, the emulator's state
# file) with clang in a build directory of their own and runs each for a while
# against the committed seeds.
#
#   fuzz/run.sh [seconds-per-fuzzer]      (default 20)
#
# Environment: CXX (default clang++-14, else clang++), FUZZ_BUILD_DIR
# (default build-fuzz beside fuzz/), FUZZ_JOBS (build jobs, default 2).
# New inputs the fuzzers find go to the build directory, never to the seeds.
# Stops at the first fuzzer that finds a fault; its input is left in
# $FUZZ_BUILD_DIR/artifacts/.
set -euo pipefail

seconds="${1:-20}"
fuzz_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build_dir="${FUZZ_BUILD_DIR:-$(dirname "$fuzz_dir")/build-fuzz}"
jobs="${FUZZ_JOBS:-2}"
fuzzers=(parse_integer_fuzzer parse_int64_fuzzer parse_amount_fuzzer parse_quantity_fuzzer variant_fuzzer
    state_file_fuzzer)

if [[ -z "${CXX:-}" ]]; then
    if command -v clang++-14 >/dev/null; then
        CXX=clang++-14
    else
        CXX=clang++
    fi
fi

generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
cmake -S "$fuzz_dir" -B "$build_dir" "${generator[@]}" -DCMAKE_CXX_COMPILER="$CXX" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$jobs" --target "${fuzzers[@]}"

mkdir -p "$build_dir/artifacts"
for fuzzer in "${fuzzers[@]}"; do
    found="$build_dir/corpus/$fuzzer"
    mkdir -p "$found"
    dictionary="$fuzz_dir/conversion.dict"
    max_len=256
    if [[ "$fuzzer" == variant_fuzzer ]]; then
        dictionary="$fuzz_dir/variant.dict"
    elif [[ "$fuzzer" == state_file_fuzzer ]]; then
        dictionary="$fuzz_dir/state_file.dict"
        max_len=4096 # a state with an open receipt of several lines
    fi
    echo "== $fuzzer: ${seconds}s"
    # The first corpus directory receives what the fuzzer finds; the seeds
    # are only read.
    "$build_dir/$fuzzer" "$found" "$fuzz_dir/corpus/$fuzzer" \
        -dict="$dictionary" \
        -max_total_time="$seconds" \
        -max_len="$max_len" \
        -print_final_stats=1 \
        -artifact_prefix="$build_dir/artifacts/$fuzzer-"
done
echo "All fuzzers ran ${seconds}s each without a finding."
