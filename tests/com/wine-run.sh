#!/bin/sh
# Runs a Windows program (or a Wine tool such as wineboot, regsvr32) under
# Wine for ctest and passes its exit code through.
#
# Wine starts background processes (wineserver, services) that inherit the
# output descriptors; if they held ctest's pipe, ctest would wait for them to
# end. So Wine writes into a temporary file, which is printed afterwards.
#
#     wine-run.sh program.exe args...   run a program
#     wine-run.sh --tool wineboot -i    run a Wine tool directly
set -u
log=$(mktemp "${TMPDIR:-/tmp}/wine-run.XXXXXX") || exit 1
if [ "${1:-}" = "--tool" ]; then
    shift
    "$@" >"$log" 2>&1 </dev/null
else
    wine "$@" >"$log" 2>&1 </dev/null
fi
status=$?
cat "$log"
rm -f "$log"
exit $status
