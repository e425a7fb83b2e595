#!/usr/bin/env bash
# Runs the bitness bridge's benchmark (bench/bridge_access_bench.cpp) under
# the 32-bit Wine of scripts/wine32.sh: in a 64-bit prefix of its own, the
# emulator's 64-bit server registered in the 64-bit view and its 32-bit
# server in the 32-bit view, the benchmark beside drvtest-host.exe and
# drvtest-host32.exe. Prints the figures; not a pass/fail test: it fails only
# when the run is broken (a prefix, a registration or an access failed).
#
#     bench/bridge.sh BUILD64 BUILD32 [rounds [accesses per round]]   (default 15, 1000)
#
# BUILD64 is a 64-bit Windows build with -DDRVTEST_BUILD_BENCH=ON, BUILD32 a
# 32-bit one (drvtest-host32.exe and the 32-bit emulator server).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

inside() { # BUILD64 BUILD32 rounds accesses: in the chroot
    local build64=$1 build32=$2 rounds=$3 accesses=$4
    local work=$build64/bridge-bench
    export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY
    rm -rf "$work" && mkdir -p "$work/bin" "$work/home/config" "$work/home/data"
    local log=$work/wine.log
    # Wine's background processes must not hold the caller's output pipe.
    quiet() { "$@" >>"$log" 2>&1 </dev/null; }
    broken() {
        tail -n 40 "$log" >&2
        echo "bridge bench: $*" >&2
        quiet wineserver -k || true
        exit 1
    }
    quiet wineboot -i || broken "cannot make a Wine prefix in $WINEPREFIX"
    quiet wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f || broken "cannot switch Wine's graphics off"
    quiet wineserver -k
    (cd "$build64/bin" && quiet wine regsvr32 /s drvtest_emulator_com.dll) ||
        broken "cannot register the 64-bit emulator"
    (cd "$build32/bin" && quiet wine 'C:\windows\syswow64\regsvr32.exe' /s drvtest_emulator_com.dll) ||
        broken "cannot register the 32-bit emulator"
    local view
    for view in 32 64; do
        quiet wine reg query 'HKCR\CLSID\{46C9F5CD-D49D-49AD-AECD-599D86532FD0}\InprocServer32' /ve "/reg:$view" ||
            broken "the emulator is not registered in the $view-bit view"
    done
    cp "$build64/bin/bridge_access_bench.exe" "$build64/bin/drvtest-host.exe" "$build32/bin/drvtest-host32.exe" \
        "$work/bin/"
    local status=0
    XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
        wine "$work/bin/bridge_access_bench.exe" "$rounds" "$accesses" >"$work/figures.txt" 2>&1 </dev/null ||
        status=$?
    tr -d '\r' <"$work/figures.txt"
    quiet wineserver -k || true
    [ "$status" = 0 ] || broken "the benchmark exited with $status"
}

if [ "${1:-}" = --inside ]; then
    shift
    inside "$@"
    exit
fi

(($# >= 2 && $# <= 4)) || {
    sed -n '9p' "$0" | sed 's/^# *//' >&2
    exit 2
}
build64=$(cd "$1" && pwd)
build32=$(cd "$2" && pwd)
for file in "$build64/bin/bridge_access_bench.exe" "$build64/bin/drvtest-host.exe" \
    "$build64/bin/drvtest_emulator_com.dll" "$build32/bin/drvtest-host32.exe" "$build32/bin/drvtest_emulator_com.dll"; do
    [ -f "$file" ] || {
        echo "bridge bench: no $file (build the 64-bit side with -DDRVTEST_BUILD_BENCH=ON)" >&2
        exit 2
    }
done
bash "$source_dir/scripts/wine32.sh" run --bind "$build64" --bind "$build32" -- \
    bash "$source_dir/bench/bridge.sh" --inside "$build64" "$build32" "${3:-15}" "${4:-1000}"
