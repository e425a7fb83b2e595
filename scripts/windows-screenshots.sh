#!/usr/bin/env bash
# Screenshots of the bench's window under Wine on the windows platform, in a
# Wine desktop (title bar and frame) on Xvfb, against the emulator's COM
# server from a fresh device: the window at start, after the accepted
# settings (the command panel), and after a shift was opened and the state
# report run (docs/windows-wine.png). Look at them: every Cyrillic text
# whole, nothing clipped.
#
#     scripts/windows-screenshots.sh <64-bit cross build folder with Qt> <output folder>
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
bin=$build/bin
out=$(realpath -m "$2")
mkdir -p "$out"
for tool in xdotool /usr/bin/import; do
    command -v "$tool" >/dev/null || {
        echo "windows-screenshots: $tool is missing (apt-get install xdotool imagemagick)" >&2
        exit 1
    }
done
source "$source_dir/scripts/wine-window.sh"
wine_window_prefix "$build/screenshot-prefix"
wine_window_display
cd "$bin"
wine regsvr32 /s drvtest_emulator_com.dll >/dev/null 2>&1
export XDG_DATA_HOME="Z:$WINEPREFIX/emulator-data" XDG_CONFIG_HOME="Z:$WINEPREFIX/emulator-config"
export DRVTEST_EMULATOR_DIALOG=accept DRVTEST_EMULATOR_CLOCK="2024-03-05 09:30:00"

wine explorer /desktop=bench,640x660 drvtest.exe >"$out/wine.log" 2>&1 &
desktop=""
for _ in $(seq 100); do
    desktop=$(xdotool search --name "bench - Wine desktop" 2>/dev/null | head -1 || true)
    [ -n "$desktop" ] && break
    sleep 0.3
done
[ -n "$desktop" ] || {
    echo "windows-screenshots: no Wine desktop appeared" >&2
    exit 1
}
shot() { # name
    sleep "${settle:-3}"
    /usr/bin/import -display "$DISPLAY" -window "$desktop" "$out/$1.png"
    echo "$out/$1.png"
}
# Clicks at a point of the Wine desktop (the window sits where Wine puts it
# in a 640x660 desktop: the command column on the left, the frame's
# "Выполнить" on the right).
click() { # x y
    xdotool mousemove "$1" "$2" click 1
}

# The first start in a fresh prefix is slow on a loaded machine.
settle=${DRVTEST_SCREENSHOT_START_WAIT:-30} shot start
# F10 enters the menu bar, Enter picks "Настройки подключения", which the
# emulator's dialog accepts: the command panel appears.
xdotool key F10 Return Return
shot settings
click 134 512 # Открыть смену
sleep 2
click 476 304 # Выполнить
sleep 2
click 134 176 # Запрос состояния
sleep 2
click 476 304 # Выполнить
shot state
