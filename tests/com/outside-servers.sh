#!/usr/bin/env bash
# Automation servers nobody here wrote: Wine's own Scripting.Dictionary,
# VBScript.RegExp and Scripting.FileSystemObject, reached by drvtest-run.exe
# --progid with the scenarios in tests/com/outside/ (reads, puts and calls
# with arguments of many kinds, the servers' own errors, the default member,
# names in any letter case, arrays and objects refused). Every step of each
# scenario must pass, in a component host and with --in-process.
#
# With --bridge HOST32 (under the Wine of scripts/wine32.sh) the classes are
# taken out of the 64-bit registry view first, so that the 64-bit runner,
# beside only drvtest-host32.exe, reaches Wine's 32-bit servers through the
# bitness bridge; --in-process is then refused, naming the bitness.
#
#     outside-servers.sh [--bridge HOST32.exe] WORK RUNNER.exe
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
host32=""
if [ "${1:-}" = "--bridge" ]; then
    host32=$2
    shift 2
fi
(($# == 2)) || {
    sed -n '14p' "$0" | sed 's/^# *//' >&2
    exit 2
}
runner=$2
[ -f "$runner" ] && { [ -z "$host32" ] || [ -f "$host32" ]; } || {
    echo "outside-servers: no $runner${host32:+ or $host32}" >&2
    exit 2
}
mkdir -p "$1" && work=$(cd "$1" && pwd) || exit 2

export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
rm -rf "${work:?}"/* && mkdir -p "$work/bench" "$work/out" || exit 2
log=$work/wine.log
quiet() { "$@" >>"$log" 2>&1 </dev/null; }

passed=0
failed=0
ok() {
    echo "ok: $*"
    passed=$((passed + 1))
}
fail() {
    echo "FAIL: $*"
    failed=$((failed + 1))
}

if ! quiet wineboot -i; then
    cat "$log"
    echo "FAIL: cannot make a Wine prefix in $WINEPREFIX"
    exit 1
fi
quiet wineserver -k

# The runner with its own host, or, through the bridge, with only the
# 32-bit host beside it.
cp "$runner" "${host32:-$(dirname "$runner")/drvtest-host.exe}" "$work/bench/" || exit 2

declare -A progids=([dictionary]=Scripting.Dictionary [regexp]=VBScript.RegExp
    [filesystem]=Scripting.FileSystemObject)

if [ -n "$host32" ]; then
    for progid in "${progids[@]}"; do
        clsid=$(wine reg query "HKCR\\$progid\\CLSID" /ve 2>/dev/null </dev/null | grep -o '{[0-9A-Fa-f-]*}')
        if [ -z "$clsid" ] || ! quiet wine reg delete "HKCR\\CLSID\\$clsid\\InprocServer32" /f /reg:64 ||
            quiet wine reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /ve /reg:64 ||
            ! quiet wine reg query "HKCR\\CLSID\\$clsid\\InprocServer32" /ve /reg:32; then
            fail "$progid ($clsid): not taken out of the 64-bit view alone"
        fi
    done
fi

run() { # scenario, output name, extra arguments...
    local scenario=$1 name=$2
    shift 2
    local status=0
    OANOCACHE=1 wine "$work/bench/$(basename "$runner")" --progid "${progids[$scenario]}" "$@" \
        "$source_dir/tests/com/outside/$scenario.json" >"$work/out/$name.txt" 2>&1 </dev/null || status=$?
    echo "$status"
}

for scenario in dictionary regexp filesystem; do
    steps=$(grep -c '^    {"' "$source_dir/tests/com/outside/$scenario.json")
    modes=(host)
    [ -n "$host32" ] || modes+=(in-process)
    for mode in "${modes[@]}"; do
        extra=()
        [ "$mode" = host ] || extra=(--in-process)
        status=$(run "$scenario" "$scenario-$mode" "${extra[@]}")
        summary=$(tr -d '\r' <"$work/out/$scenario-$mode.txt" | grep -E '^[0-9]+ passed' | tail -n 1)
        if [ "$status" = 0 ] && [ "$summary" = "$steps passed, 0 failed" ]; then
            ok "${progids[$scenario]} ($mode${host32:+, through drvtest-host32.exe}): $summary"
        else
            tr -d '\r' <"$work/out/$scenario-$mode.txt"
            fail "${progids[$scenario]} ($mode): exit $status, '$summary', expected '$steps passed, 0 failed'"
        fi
    done
done

if [ -n "$host32" ]; then
    status=$(run dictionary refused --in-process)
    if [ "$status" != 0 ] && grep -q "registered as a 32-bit in-process server only" "$work/out/refused.txt"; then
        ok "Scripting.Dictionary, --in-process: refused, naming the server's bitness"
    else
        cat "$work/out/refused.txt"
        fail "Scripting.Dictionary, --in-process: exit $status without naming the 32-bit server"
    fi
fi

quiet wineserver -k
[ "$failed" = 0 ] || { echo "--- Wine's output"; tail -n 40 "$log"; }
echo "outside servers: $passed passed, $failed failed"
[ "$failed" = 0 ]
