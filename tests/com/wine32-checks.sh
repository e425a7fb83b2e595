#!/usr/bin/env bash
# The 32-bit Windows side, run: under the Wine of scripts/wine32.sh (which
# runs 32-bit code on machines that cannot), the bitness bridge
# (tests/com/wine32-bridge.sh), whose traces through drvtest-host32.exe must
# equal, access by access, those of the 64-bit emulator in-process
# (tests/com/compare_traces.py), and whose comparison of the 32-bit emulator
# with the 64-bit fresh one (--compare-with fresh-emulator) must agree on
# every example and show another serial number and INN exactly where they
# differ (tests/runner/check_comparison.py); Wine's own 32-bit automation
# servers reached by the 64-bit runner through drvtest-host32.exe
# (tests/com/outside-servers.sh --bridge); then the 32-bit build's own COM
# tests (ctest -L com in the 32-bit build folder).
#
#     tests/com/wine32-checks.sh BUILD64 BUILD32 [INSTALLER]
#
# BUILD64 needs drvtest-run.exe and the emulator's server, BUILD32 its whole
# build (drvtest-host32.exe, the servers, the tests); with INSTALLER (made
# from a 64-bit build with Qt) the installed window is started too. The work
# folder is BUILD32/wine32-checks. Exits non-zero on any failure.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
(($# == 2 || $# == 3)) || {
    sed -n '9p' "$0" | sed 's/^# *//' >&2
    exit 2
}
build64=$(cd "$1" && pwd)
build32=$(cd "$2" && pwd)
installer=""
[ -z "${3:-}" ] || installer=$(realpath "$3")
work=$build32/wine32-checks
command -v python3 >/dev/null || {
    echo "wine32-checks: python3 is needed to compare the traces" >&2
    exit 2
}
for file in "$build64/bin/drvtest-run.exe" "$build64/bin/drvtest_emulator_com.dll" "$build32/bin/drvtest-host32.exe" \
    "$build32/bin/drvtest_emulator_com.dll" "$build32/bin/drvtest_hostile_com.dll" ${installer:+"$installer"}; do
    [ -f "$file" ] || {
        echo "wine32-checks: no $file" >&2
        exit 2
    }
done
wine32=("$source_dir/scripts/wine32.sh" run --bind "$build64" --bind "$build32")
# The runs of the other device's comparison, made here (the chroot has no
# Python), run in the chroot, judged here.
comparison=$build32/wine32-comparison
rm -rf "$comparison" && mkdir -p "$comparison"
python3 "$source_dir/tests/runner/check_comparison.py" --prepare "$comparison" "$source_dir/examples/shift.json"
[ -z "$installer" ] || wine32+=(--bind "$(dirname "$installer")")

failed=0
started=$SECONDS
echo "== the bitness bridge under the 32-bit Wine"
bash "${wine32[@]}" -- bash "$source_dir/tests/com/wine32-bridge.sh" "$build64" "$build32" "$work" "$installer" \
    "$comparison" || failed=1
echo "(bridge: $((SECONDS - started)) s)"

echo "== another serial number and INN, through drvtest-host32.exe against the 64-bit fresh emulator"
if command -v xmllint >/dev/null; then
    python3 "$source_dir/tests/runner/check_comparison.py" --check "$comparison" \
        "$source_dir/tests/runner/data/junit-10.xsd" || {
        for run in "$comparison"/*.out; do
            echo "--- $run"
            cat "$run" "${run%.out}.err" 2>/dev/null
        done
        echo "FAIL: the comparison with another device"
        failed=1
    }
else
    echo "FAIL: xmllint is needed to check the comparison's report"
    failed=1
fi

echo "== the traces through drvtest-host32.exe against the in-process ones"
compare=("$source_dir/tests/com/compare_traces.py")
traces=()
for expected in "$work"/traces/in-process/*.jsonl; do
    [ -f "$expected" ] || {
        echo "FAIL: no in-process traces in $work/traces/in-process"
        failed=1
        break
    }
    name=$(basename "$expected")
    actual=$work/traces/bridge/$name
    traces+=("$actual")
    if result=$(python3 "${compare[@]}" "$expected" "$actual" 2>&1); then
        echo "ok: $name: $result"
    else
        echo "$result"
        echo "FAIL: $name: the trace through drvtest-host32.exe differs from the in-process one"
        failed=1
    fi
done
if ((${#traces[@]})); then
    if result=$(python3 "${compare[@]}" --crossing "${traces[@]}" 2>&1); then
        echo "ok: the examples send and receive by-reference values and texts beyond ASCII: ${result//$'\n'/, }"
    else
        echo "$result"
        echo "FAIL: the examples do not cover by-reference values and texts beyond ASCII both ways"
        failed=1
    fi
    # The comparison itself must see a changed value.
    python3 - "${traces[0]}" "$work/changed.jsonl" <<'PY'
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
access = json.loads(lines[-1])
access["status"] = "0xDEADBEEF"
lines[-1] = json.dumps(access, ensure_ascii=False)
open(sys.argv[2], "w", encoding="utf-8").write("\n".join(lines) + "\n")
PY
    status=0
    result=$(python3 "${compare[@]}" "${traces[0]}" "$work/changed.jsonl" 2>&1) || status=$?
    if [ "$status" = 1 ] && [[ $result == *'vs "0xDEADBEEF"'* ]]; then
        echo "ok: the comparison reports a changed status"
    else
        echo "$result"
        echo "FAIL: the comparison did not report a changed status (exit $status)"
        failed=1
    fi
fi

echo "== Wine's own 32-bit automation servers through drvtest-host32.exe"
started=$SECONDS
bash "${wine32[@]}" -- bash "$source_dir/tests/com/outside-servers.sh" --bridge "$build32/bin/drvtest-host32.exe" \
    "$build32/outside-servers" "$build64/bin/drvtest-run.exe" || failed=1
echo "(outside servers: $((SECONDS - started)) s)"

echo "== the 32-bit build's COM tests under the 32-bit Wine"
started=$SECONDS
# The import check reads the DLL with the cross toolchain's objdump, which
# only the machine has.
imports=com_emulator_server_imports_only_system_dlls
ctest --test-dir "$build32" -R "^$imports\$" --output-on-failure || failed=1
# Under qemu a crash inside a 32-bit server reads as an illegal instruction,
# not an access violation (see wine32-bridge.sh, which checks the crash with
# either name): the two tests that expect the access violation by name are
# left out here. (com_runner_hostile's other cases, the exits, the hang and
# the relayed output, are in the bridge checks above.)
bash "${wine32[@]}" --env GTEST_FILTER=-IsolatedCom.ACrashInsideAMethodFailsTheCall -- \
    ctest --test-dir "$build32" -L com -E "^($imports|com_runner_hostile)\$" --output-on-failure --timeout 600 ||
    failed=1
echo "(32-bit tests: $((SECONDS - started)) s)"

[ "$failed" = 0 ] && echo "wine32 checks passed" || echo "wine32 checks FAILED"
exit $failed
