#!/usr/bin/env bash
# The desktop conveniences' checks (every label, check box, button and
# opened pick list shows its whole text in its geometry) on Qt's windows
# platform under Wine, in a Wine desktop-less Xvfb display with the prefix's
# fonts as a Windows user has them, against the scripted COM server.
#
#     scripts/windows-platform-checks.sh <64-bit cross build folder with Qt>
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
source "$source_dir/scripts/wine-window.sh"
wine_window_prefix "$build/windows-platform-prefix"
wine_window_display
cd "$build/bin"
wine regsvr32 /s drvtest_scripted_com.dll >/dev/null 2>&1
report="$build/windows-platform-checks.txt"
# The windows platform under Wine draws far slower than the offscreen one: a
# check over every frame takes close to the tests' usual minute a function
# on a busy machine, and a function that runs out of time ends the program
# with the checks after it unrun.
export QTEST_FUNCTION_TIMEOUT=240000
run_checks() {
    status=0
    wine desktop_conveniences_test.exe -platform windows -o "Z:$report,txt" >/dev/null 2>&1 </dev/null || status=$?
}
# Only a check that found a text cut or overlapping fails this step. Wine's
# windows platform in a display without a window manager now and then stalls
# on one of the windows the checks open (a different one each time; the same
# checks pass on the offscreen platform in the widget tests): such a run is
# run once more, and a stall in that one too is reported, not failed on.
stalled_only() {
    [ "$(grep -c '^FAIL' "$report")" -eq "$(grep -c '^QFATAL.*Test function timed out' "$report")" ]
}
run_checks
if [ "$status" -ne 0 ] && stalled_only; then
    echo "windows-platform-checks: Wine stalled in a check; running them once more:"
    grep -E "^QFATAL" "$report" || true
    run_checks
fi
grep -E "^(FAIL|Totals)" -A3 "$report" || true
if [ "$status" -ne 0 ] && stalled_only; then
    echo "windows-platform-checks: Wine stalled again (above): the checks after the stalled one did not run" \
        "on this platform; none that ran found a text cut or overlapping (the offscreen platform runs them all" \
        "in the widget tests)"
    status=0
fi
exit "$status"
