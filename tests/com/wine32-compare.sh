#!/usr/bin/env bash
# A driver against a reference under a Wine that runs 32-bit code (run by
# tests/com/wine32-bridge.sh in its prefix, while the emulator's class is in
# the 32-bit registry view only): the 64-bit drvtest-run.exe compares the
# 32-bit emulator, which it reaches only through drvtest-host32.exe, with
# --compare-with fresh-emulator, the 64-bit emulator's server beside it
# (x64\, as installed) created from its file in drvtest-host.exe on a new
# register of its own.
#   1. on every example, each on a new register at a fixed time, the two
#      agree on every step (the clock too: both read the fixed time), and
#      the reference's new register is gone afterwards;
#   2. the runs that tests/runner/check_comparison.py --prepare listed in
#      COMPARISON (a device with another serial number and INN) are run, for
#      check_comparison.py --check to judge.
# Prints "ok: ..." or "FAIL: ..." per check and "comparison checks done" at
# the end (a run cut short is a failure too); exits 1 when one failed.
#
#     wine32-compare.sh BIN64 BIN32 WORK COMPARISON
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
bin64=$1 bin32=$2 work=$3 comparison=$4
: "${WINEPREFIX:?names the bridge prefix}"
failed=0
ok() { echo "ok: $*"; }
fail() {
    echo "FAIL: $*"
    failed=1
}

setup_failed() {
    echo "FAIL: cannot lay out the bench in $work/bench"
    exit 2
}
rm -rf "$work" && mkdir -p "$work/bench/x64" "$work/out" "$work/home" || setup_failed
cp "$bin64/drvtest-run.exe" "$bin64/drvtest-host.exe" "$bin32/drvtest-host32.exe" "$work/bench/" &&
    cp "$bin64/drvtest_emulator_com.dll" "$work/bench/x64/" || setup_failed
runner=$work/bench/drvtest-run.exe

temp_folder=$(wine cmd /c echo %TEMP% 2>/dev/null </dev/null | tr -d '\r')
temp_folder=$(winepath -u "$temp_folder" 2>/dev/null </dev/null)
left_registers() { find "$temp_folder" -maxdepth 1 -name 'drvtest-device-*' 2>/dev/null; }

for file in "$source_dir"/examples/*.json; do
    name=$(basename "$file" .json)
    home=$work/home/$name
    mkdir -p "$home/config" "$home/data"
    status=0
    XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data DRVTEST_EMULATOR_CLOCK='2026-03-02 10:00:00' \
        DRVTEST_OPERATOR_PASSWORD='' OANOCACHE=1 \
        wine "$runner" --compare-with fresh-emulator --junit "$work/out/$name.xml" "$file" \
        >"$work/out/$name.txt" 2>"$work/out/$name.err" </dev/null || status=$?
    last=$(tr -d '\r' <"$work/out/$name.txt" | tail -n 1)
    if [ "$status" = 0 ] && [[ $last =~ ^[0-9]+\ same,\ 0\ different$ ]] && grep -q '<testcase' "$work/out/$name.xml"; then
        ok "$name: the 32-bit emulator through drvtest-host32.exe and the 64-bit fresh emulator agree: $last"
    else
        cat "$work/out/$name.txt" "$work/out/$name.err"
        fail "$name: exit $status, '$last'; expected 0 and 'N same, 0 different'"
    fi
done
if [ -z "$temp_folder" ] || [ ! -d "$temp_folder" ]; then
    fail "cannot find the prefix's temporary folder"
elif [ -n "$(left_registers)" ]; then
    fail "the reference's new registers stayed: $(left_registers)"
else
    ok "every reference's new register is gone from $temp_folder"
fi

# Another device: the runs check_comparison.py prepared.
while IFS=$'\t' read -r -a run; do
    name=${run[0]}
    status=0
    XDG_CONFIG_HOME=$comparison/$name/config XDG_DATA_HOME=$comparison/$name/data \
        DRVTEST_EMULATOR_CLOCK='2026-03-02 10:00:00' DRVTEST_OPERATOR_PASSWORD='' OANOCACHE=1 \
        wine "$runner" "${run[@]:1}" >"$comparison/$name.out" 2>"$comparison/$name.err" </dev/null || status=$?
    echo "$status" >"$comparison/$name.status"
    echo "--- another device, $name: exit $status"
done <"$comparison/runs"
echo "comparison checks done"
exit $failed
