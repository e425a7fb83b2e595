#!/usr/bin/env bash
# Runs the COM access benchmark under Wine against the benchmark component
# registered in a prefix of its own. Prints the figures next to their
# targets; not a pass/fail test.
#
#     bench/com.sh <64-bit cross build folder> [rounds]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1/bin" && pwd)
rounds=${2:-15}
run="$source_dir/tests/com/wine-run.sh"

export WINEPREFIX="$(cd "$1" && pwd)/bench-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
"$run" --tool sh -c 'wineboot -i && wine reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f && (wineserver -k || true)' >/dev/null
cd "$bin"
"$run" regsvr32 /s drvtest_bench_com.dll
"$run" com_access_bench.exe "$rounds"
