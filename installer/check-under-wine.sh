#!/usr/bin/env bash
# Tries the installer under Wine in a fresh prefix, silently: the driver's
# ProgID first belongs to another server (the scripted test server), then to
# the emulator after install, where a script host creates it, and to the
# other server again after uninstall; the installed files are gone then.
#
#     installer/check-under-wine.sh <installer.exe> <64-bit build folder> <work folder>
#
# A 64-bit-only Wine cannot run the 32-bit regsvr32: the installer then exits
# with 2 (installed, 32-bit server not registered), which is accepted here.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
installer=$(realpath "$1")
bin=$(cd "$2/bin" && pwd)
work=$(realpath -m "$3")
run="$source_dir/tests/com/wine-run.sh"

progid='AddIn.tarvik_v2019y'
ours='{46C9F5CD-D49D-49AD-AECD-599D86532FD0}'
previous='{6F675FE3-8CEF-4AAC-BFC1-128F6931718C}' # DrvTest.Scripted

export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$work" && mkdir -p "$work"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
"$run" --tool sh -c 'wineboot -i && wine reg add "HKCU\\Software\\Wine\\Drivers" /v Graphics /d null /f && (wineserver -k || true)' >/dev/null

fail() {
    echo "installer check FAILED: $*" >&2
    exit 1
}
progid_class() {
    "$run" reg query "HKCR\\$progid\\CLSID" /ve 2>/dev/null | grep -o '{[0-9A-Fa-f-]*}' | tr a-f A-F || true
}
expect_class() {
    local got
    got=$(progid_class)
    [ "$got" = "$1" ] || fail "$2: $progid names '${got:-nothing}', expected '${1:-nothing}'"
    echo "ok: $2"
}

# Another server owns the ProgID before.
(cd "$bin" && "$run" regsvr32 /s drvtest_scripted_com.dll) || fail "registering the previous owner"
"$run" reg add "HKCR\\$progid\\CLSID" /ve /d "$previous" /f >/dev/null || fail "giving it the ProgID"
expect_class "$previous" "the previous owner has the ProgID"

status=0
"$run" "$installer" /S '/D=C:\drvtest' || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 2 ] || fail "silent install exited with $status"
echo "ok: silent install (exit $status)"
expect_class "$ours" "the installed emulator has the ProgID"
cat >"$work/create.vbs" <<VBS
Set driver = CreateObject("$progid")
WScript.Echo "created, port " & driver.NamePort
VBS
created=$(cd "$work" && "$run" cscript //nologo create.vbs) || true
echo "$created" | grep -q "created, port COM" || fail "the script host cannot create $progid: $created"
echo "ok: the script host creates $progid"
[ -f "$WINEPREFIX/drive_c/drvtest/docs/windows.md" ] || fail "docs not installed"

"$run" 'C:\drvtest\uninstall.exe' /S '_?=C:\drvtest' || fail "silent uninstall exited with $?"
echo "ok: silent uninstall"
expect_class "$previous" "the previous owner has the ProgID again"
for file in x64/drvtest_emulator_com.dll x86/drvtest_emulator_com.dll docs/windows.md; do
    [ ! -e "$WINEPREFIX/drive_c/drvtest/$file" ] || fail "$file left behind"
done
echo "installer checks passed"
