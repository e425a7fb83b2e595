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
status=0
wine desktop_conveniences_test.exe -platform windows -o "Z:$report,txt" >/dev/null 2>&1 </dev/null || status=$?
grep -E "^(FAIL|Totals)" -A3 "$report" || true
exit "$status"
