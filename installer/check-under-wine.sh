#!/usr/bin/env bash
# Tries the installer under Wine in a fresh prefix, silently: the driver's
# ProgID first belongs to another server (the scripted test server), then to
# the emulator after install, where a script host creates it, and to the
# other server again after uninstall. The installed window starts once under
# Xvfb on the windows platform against the installed emulator; the Start menu
# shortcut, the "Programs and Features" entry (version, size) and the licence
# with the docs are there.
# After uninstall nothing of it is left. The installer is at most 30 MB.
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

size=$(stat -c %s "$installer")
[ "$size" -le $((30 * 1024 * 1024)) ] || fail "the installer has $size bytes, more than 30 MB"
echo "ok: the installer has $((size / 1024)) KiB"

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
cmp -s "$WINEPREFIX/drive_c/drvtest/docs/LICENSE.txt" "$source_dir/LICENSE" || fail "the licence is not installed"
installed="$WINEPREFIX/drive_c/drvtest"
for file in drvtest.exe drvtest-tape.exe drvtest-run.exe drvtest-host.exe drvtest-host32.exe qt.conf Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll libstdc++-6.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll translations/qtbase_ru.qm; do
    [ -f "$installed/$file" ] || fail "$file not installed"
done
echo "ok: the window is installed with Qt, its plugins and translations, and both component hosts"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Тест драйвера ККМ.lnk"
[ -f "$shortcut" ] || fail "no Start menu shortcut ($shortcut)"
tape_shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Лента ККТ (эмулятор).lnk"
[ -f "$tape_shortcut" ] || fail "no Start menu shortcut for the tape ($tape_shortcut)"
echo "ok: Start menu shortcuts"
entry='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\drvtest'
"$run" reg query "$entry" /v DisplayVersion | grep -q 'DisplayVersion.*[0-9]\.[0-9]' ||
    fail "no DisplayVersion in the Programs and Features entry"
kib=$("$run" reg query "$entry" /v EstimatedSize | sed -n 's/.*REG_DWORD[[:space:]]*0x\([0-9a-fA-F]*\).*/\1/p')
[ -n "$kib" ] && [ $((16#$kib)) -gt 1024 ] || fail "no plausible EstimatedSize (${kib:-none}) in the entry"
echo "ok: Programs and Features entry, version and $((16#$kib)) KiB"

# The installed window once, on the windows platform under Xvfb, against the
# installed emulator: it quits by itself once shown and idle, and fails when
# it could not create the driver.
"$run" reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f >/dev/null
started=0
DRVTEST_QUIT_WHEN_IDLE=1 xvfb-run -a -s '-screen 0 1024x768x24' "$run" 'C:\drvtest\drvtest.exe' \
    >"$work/window.log" 2>&1 || started=$?
[ "$started" -eq 0 ] || {
    cat "$work/window.log" >&2
    fail "the installed drvtest.exe did not start and quit cleanly (exit $started)"
}
echo "ok: the installed window starts against the installed emulator"
"$run" --tool sh -c 'wineserver -k || true'

# As from "Programs and Features": the uninstaller copies itself away to
# remove its own folder too, so the check waits for every Wine process.
"$run" 'C:\drvtest\uninstall.exe' /S || fail "silent uninstall exited with $?"
"$run" --tool wineserver -w
echo "ok: silent uninstall"
expect_class "$previous" "the previous owner has the ProgID again"
[ ! -e "$installed" ] || fail "left behind: $(cd "$installed" && find . | head -20 | tr '\n' ' ')"
[ ! -e "$shortcut" ] || fail "the Start menu shortcut is left behind"
if "$run" reg query "$entry" >/dev/null 2>&1; then fail "the Programs and Features entry is left behind"; fi
echo "ok: nothing of it is left"
echo "installer checks passed"
