#!/usr/bin/env bash
# Builds the bench and runs every test, headless.
# Usage: scripts/test.sh [BUILD_DIR [extra cmake options...]]
# DRVTEST_JOBS caps the build's and the tests' parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
jobs=${DRVTEST_JOBS:-$(nproc)}
bash scripts/install-deps.sh
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build" -j"$jobs"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
