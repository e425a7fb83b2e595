#!/usr/bin/env bash
# The bitness bridge under a Wine that runs 32-bit code (scripts/wine32.sh
# runs this in its chroot): in one 64-bit prefix,
#   1. the 64-bit drvtest-run.exe plays each example against the 64-bit
#      emulator server loaded in-process, writing a call trace;
#   2. the 64-bit server is unregistered and the 32-bit one registered with
#      the 32-bit regsvr32, so the class is in the 32-bit registry view only;
#      the same runner, beside only drvtest-host32.exe, plays each example
#      again: it can only reach the server through the 32-bit host; its
#      trace goes beside the first (tests/com/wine32-checks.sh compares them);
#   3. --in-process is refused for that class, naming its bitness;
#   4. with a COMPARISON folder (tests/runner/check_comparison.py --prepare):
#      the 32-bit emulator through drvtest-host32.exe against
#      --compare-with fresh-emulator, the 64-bit one (tests/com/wine32-compare.sh);
#   5. the 32-bit hostile server under the driver's ProgID crashes, exits
#      with 0 and 3 and hangs inside OpenSmen: each fails the step naming the
#      cause, and the runner exits 1; what it prints reaches the runner
#      marked and escaped;
#   6. with an installer (made from the 64-bit build with Qt): installed, the
#      64-bit emulator taken away again, the installed window starts once under
#      Xvfb and creates the driver through drvtest-host32.exe.
# Prints "ok: ..." or "FAIL: ..." per check and ends with a count.
#
#     wine32-bridge.sh BUILD64 BUILD32 WORK [INSTALLER [COMPARISON]]   (INSTALLER may be "")
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
bin64=$(cd "$1/bin" && pwd) || exit 2
bin32=$(cd "$2/bin" && pwd) || exit 2
work=$3
installer=${4:-}
comparison=${5:-}

progid='AddIn.tarvik_v2019y'
emulator_clsid='{46C9F5CD-D49D-49AD-AECD-599D86532FD0}'
hostile_clsid='{9D3A6C52-1F4E-4B87-A26D-3C815E07B944}'
regsvr32_32='C:\windows\syswow64\regsvr32.exe'

export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
rm -rf "$work" && mkdir -p "$work/traces/in-process" "$work/traces/bridge" "$work/out" "$work/bench" || exit 2
log=$work/wine.log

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
check() { # description, command...
    local what=$1
    shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}
stamp() { echo "--- $(date +%T) $*"; }

# Wine's background processes must not hold the caller's output pipe.
quiet() {
    "$@" >>"$log" 2>&1 </dev/null
}
registered_in_view() { # view (32 or 64), clsid
    quiet wine reg query "HKCR\\CLSID\\$2\\InprocServer32" /ve "/reg:$1"
}
progid_class() {
    wine reg query "HKCR\\$progid\\CLSID" /ve 2>/dev/null </dev/null | grep -o '{[0-9A-Fa-f-]*}' | tr a-f A-F
}

stamp "a fresh 64-bit prefix"
if ! quiet wineboot -i || ! quiet wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f; then
    cat "$log"
    echo "FAIL: cannot make a Wine prefix in $WINEPREFIX"
    exit 1
fi
quiet wineserver -k

# The runner and only the 32-bit host: a choice of the 64-bit host would fail
# to start it, naming the program.
cp "$bin64/drvtest-run.exe" "$bin32/drvtest-host32.exe" "$work/bench/" || exit 2

# A new register for each run, at a fixed time.
run_example() { # name, trace folder, runner, extra arguments...
    local name=$1 traces=$2 runner=$3
    shift 3
    local home
    home=$work/home/$(basename "$traces")-$name
    rm -rf "$home" && mkdir -p "$home/config" "$home/data"
    XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data DRVTEST_EMULATOR_CLOCK='2026-03-02 10:00:00' \
        DRVTEST_OPERATOR_PASSWORD='' OANOCACHE=1 \
        wine "$runner" "$@" --trace "$traces/$name.jsonl" "$source_dir/examples/$name.json" \
        >"$work/out/$(basename "$traces")-$name.txt" 2>&1 </dev/null
    echo $?
}
summary_line() { tr -d '\r' <"$1" | grep -E '^[0-9]+ passed, [0-9]+ failed' | tail -n 1; }

examples=()
for file in "$source_dir"/examples/*.json; do
    examples+=("$(basename "$file" .json)")
done

stamp "the examples against the 64-bit emulator, in-process"
(cd "$bin64" && quiet wine regsvr32 /s drvtest_emulator_com.dll) || fail "registering the 64-bit emulator"
declare -A expected_status
for name in "${examples[@]}"; do
    expected_status[$name]=$(run_example "$name" "$work/traces/in-process" "$bin64/drvtest-run.exe" --in-process)
    echo "$name in-process: exit ${expected_status[$name]}, $(summary_line "$work/out/in-process-$name.txt")"
done

stamp "the 32-bit emulator only"
(cd "$bin64" && quiet wine regsvr32 /s /u drvtest_emulator_com.dll) || fail "unregistering the 64-bit emulator"
# The ProgID's key is shared by both views: it went with the 64-bit server,
# and comes back with the 32-bit one.
(cd "$bin32" && quiet wine "$regsvr32_32" /s drvtest_emulator_com.dll) || fail "registering the 32-bit emulator"
check "the emulator's class is in the 32-bit view" registered_in_view 32 "$emulator_clsid"
if registered_in_view 64 "$emulator_clsid"; then
    fail "the emulator's class is still in the 64-bit view"
else
    ok "the emulator's class is not in the 64-bit view"
fi
check "the driver's ProgID names the emulator" [ "$(progid_class)" = "$emulator_clsid" ]

stamp "the examples through drvtest-host32.exe"
for name in "${examples[@]}"; do
    status=$(run_example "$name" "$work/traces/bridge" "$work/bench/drvtest-run.exe")
    expected=$(summary_line "$work/out/in-process-$name.txt")
    got=$(summary_line "$work/out/bridge-$name.txt")
    if [ "$status" = "${expected_status[$name]}" ] && [ -n "$got" ] && [ "$got" = "$expected" ]; then
        ok "$name through the 32-bit host: exit $status, $got, as in-process"
    else
        cat "$work/out/bridge-$name.txt"
        fail "$name through the 32-bit host: exit $status, '$got'; in-process: exit ${expected_status[$name]}, '$expected'"
    fi
done

stamp "--in-process against a 32-bit-only class"
mkdir -p "$work/traces/refused"
status=$(run_example "${examples[0]}" "$work/traces/refused" "$work/bench/drvtest-run.exe" --in-process)
check "--in-process: the run fails" [ "$status" != 0 ]
check "--in-process: the message names the server's bitness" \
    grep -q "registered as a 32-bit in-process server only" "$work/out/refused-${examples[0]}.txt"

if [ -n "$comparison" ]; then
    stamp "the 32-bit emulator through the bridge against the 64-bit fresh emulator"
    finished=""
    while IFS= read -r line; do
        case $line in
        ok:*) ok "${line#ok: }" ;;
        FAIL:*) fail "${line#FAIL: }" ;;
        "comparison checks done") finished=yes ;;
        *) echo "$line" ;;
        esac
    done < <(bash "$source_dir/tests/com/wine32-compare.sh" "$bin64" "$bin32" "$work/compare" "$comparison" 2>&1)
    [ -n "$finished" ] || fail "the comparison checks ended before their end"
fi

stamp "the 32-bit hostile server under the driver's ProgID"
(cd "$bin32" && quiet wine "$regsvr32_32" /s drvtest_hostile_com.dll) || fail "registering the 32-bit hostile server"
quiet wine reg add "HKCR\\$progid\\CLSID" /ve /d "$hostile_clsid" /f || fail "pointing the ProgID at it"
cat >"$work/hostile.json" <<'JSON'
{"steps": [{"command": "OpenSmen"}, {"command": "OpenSmen"}, {"command": "Cancel"}]}
JSON
hostile() { # mode, cause pattern, extra arguments...
    local mode=$1 cause=$2
    shift 2
    local status=0
    DRVTEST_HOSTILE_MODE=$mode wine "$work/bench/drvtest-run.exe" "$@" --junit "$work/out/hostile-$mode.xml" \
        "$work/hostile.json" >"$work/out/hostile-$mode.txt" 2>&1 </dev/null || status=$?
    if [ "$status" = 3 ] && grep -Eq "$cause" "$work/out/hostile-$mode.txt" &&
        grep -q "<error" "$work/out/hostile-$mode.xml" && grep -q "<skipped" "$work/out/hostile-$mode.xml"; then
        ok "32-bit server, $mode: exit 3, the step fails naming the cause, the rest skipped"
    else
        cat "$work/out/hostile-$mode.txt"
        fail "32-bit server, $mode: exit $status, expected 3 and /$cause/ with a JUnit <error>"
    fi
}
# A wild write reads as an access violation on Windows. Under qemu, Wine's
# handler gets no trap number with the signal ("Got unexpected trap -1") and
# calls the same fault an illegal instruction.
hostile segfault "the component ended during OpenSmen: exception \
(0xC0000005 \(access violation\)|0xC000001D \(illegal instruction\))"
hostile exit0 "the component ended during OpenSmen: it exited with status 0"
hostile exit3 "the component ended during OpenSmen: it exited with status 3"
hostile hang "the component did not answer during OpenSmen for 1(\.[0-9])? s and was stopped" --call-timeout 1
status=0
DRVTEST_HOSTILE_MODE=chatter wine "$work/bench/drvtest-run.exe" "$work/hostile.json" >"$work/out/hostile-chatter.txt" \
    2>&1 </dev/null || status=$?
if [ "$status" = 0 ] && tr -d '\r' <"$work/out/hostile-chatter.txt" |
    grep -qx '\[component\] hostile says \\x1B\[31mred\\x07\\x0Dback'; then
    ok "32-bit server, chatter: its output relayed through the 32-bit host, marked and escaped"
else
    cat "$work/out/hostile-chatter.txt"
    fail "32-bit server, chatter: exit $status, or its output not relayed as '[component] ...'"
fi
(cd "$bin32" && quiet wine "$regsvr32_32" /s drvtest_emulator_com.dll) || fail "giving the ProgID back to the emulator"
check "the driver's ProgID names the emulator again" [ "$(progid_class)" = "$emulator_clsid" ]

if [ -n "$installer" ]; then
    stamp "the installed window against the 32-bit emulator only"
    status=0
    quiet wine "$installer" /S '/D=C:\drvtest' || status=$?
    check "silent install registers both servers (exit $status)" [ "$status" = 0 ]
    (cd "$WINEPREFIX/drive_c/drvtest/x64" && quiet wine regsvr32 /s /u drvtest_emulator_com.dll) ||
        fail "unregistering the installed 64-bit emulator"
    quiet wine "$regsvr32_32" /s 'C:\drvtest\x86\drvtest_emulator_com.dll' ||
        fail "registering the installed 32-bit emulator again"
    if registered_in_view 64 "$emulator_clsid"; then
        fail "the installed emulator's class is still in the 64-bit view"
    fi
    check "the installed 32-bit emulator has the ProgID" [ "$(progid_class)" = "$emulator_clsid" ]
    quiet wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f
    quiet wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Tahoma /d "DejaVu Sans" /f
    quiet wineserver -k
    # Xvfb picks a free display itself and writes its number to descriptor 3.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do
        [ -s "$work/display" ] && break
        sleep 0.2
    done
    if [ -s "$work/display" ]; then
        status=0
        DISPLAY=:$(cat "$work/display") DRVTEST_QUIT_WHEN_IDLE=1 timeout 300 wine 'C:\drvtest\drvtest.exe' \
            >"$work/out/window.txt" 2>&1 </dev/null || status=$?
        if [ "$status" = 0 ]; then
            ok "the installed window starts against the 32-bit emulator and quits when idle"
        else
            cat "$work/out/window.txt"
            fail "the installed window exited with $status against the 32-bit emulator"
        fi
    else
        cat "$work/xvfb.log"
        fail "Xvfb did not start"
    fi
    quiet wineserver -k
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
fi

quiet wineserver -k
[ "$failed" = 0 ] || { echo "--- Wine's output"; tail -n 60 "$log"; }
echo "wine32 bridge: $passed passed, $failed failed"
[ "$failed" = 0 ]
