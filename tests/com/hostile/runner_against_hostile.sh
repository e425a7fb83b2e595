#!/bin/sh
# drvtest-run.exe under Wine against the hostile COM server standing in for
# the driver's ProgID: a crash inside OpenSmen and a hang past --call-timeout
# each fail that step with a JUnit <error> naming the cause, the steps after
# it are skipped, and the runner exits 3. The driver's ProgID is pointed at
# the hostile server for the run and given back to the emulator's server
# afterwards (its own registration).
#
#     runner_against_hostile.sh BIN_FOLDER WORK_FOLDER
set -u
bin=$1
work=$2
clsid='{9D3A6C52-1F4E-4B87-A26D-3C815E07B944}'
rm -rf "$work" && mkdir -p "$work" || exit 1
cat >"$work/s.json" <<'JSON'
{"steps": [{"command": "OpenSmen"}, {"command": "OpenSmen"}, {"command": "Cancel"}]}
JSON

# Wine's background processes must not hold the caller's output pipe.
quiet() {
    "$@" >>"$work/wine.log" 2>&1 </dev/null
}

failed=0
check() { # description, command...
    what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAIL: $what"
        failed=1
    fi
}

quiet wine reg add 'HKCR\AddIn.tarvik_v2019y\CLSID' /ve /d "$clsid" /f || exit 1

run() { # mode, junit, extra arguments...
    mode=$1
    junit=$2
    shift 2
    DRVTEST_HOSTILE_MODE=$mode wine "$bin/drvtest-run.exe" "$@" --junit "$junit" "$work/s.json" \
        >"$work/$mode.out" 2>&1 </dev/null
    echo $?
}

status=$(run segfault "$work/segfault.xml")
cat "$work/segfault.out"
check "a crash: exit status 3" [ "$status" = 3 ]
check "a crash: the account names the member and the exception" \
    grep -q "the component ended during OpenSmen: exception 0xC0000005 (access violation)" "$work/segfault.out"
check "a crash: a JUnit <error> for the step" grep -q "<error" "$work/segfault.xml"
check "a crash: the rest skipped" grep -q "<skipped" "$work/segfault.xml"

status=$(run hang "$work/hang.xml" --call-timeout 1)
cat "$work/hang.out"
check "a hang: exit status 3" [ "$status" = 3 ]
check "a hang: stopped after the call timeout" \
    grep -Eq "the component did not answer during OpenSmen for 1(\.[0-9])? s and was stopped" "$work/hang.out"
check "a hang: a JUnit <error> for the step" grep -q "<error" "$work/hang.xml"

status=$(run chatter "$work/chatter.xml")
cat "$work/chatter.out"
# (The runner's own lines end in CR LF on Windows; the component's CR LF is
# its line break, its lone CR is escaped.)
tr -d '\r' <"$work/chatter.out" >"$work/chatter.lines"
check "chatter: relayed, marked, control characters escaped" \
    grep -qx '\[component\] hostile says \\x1B\[31mred\\x07\\x0Dback' "$work/chatter.lines"

# The driver's ProgID back to the emulator's server.
(cd "$bin" && quiet wine regsvr32 /s drvtest_emulator_com.dll) || failed=1
[ "$failed" = 0 ] && echo "hostile runner checks passed" || cat "$work/wine.log"
exit $failed
