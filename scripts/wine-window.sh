# Sourced by the scripts that show the bench's window under Wine (the
# start-up benchmark, the screenshots): a fresh 64-bit prefix whose fonts
# serve Qt's windows platform, and Xvfb as the display.
#
#     source scripts/wine-window.sh
#     wine_window_prefix <prefix folder>     makes the prefix and exports WINEPREFIX & co.
#     wine_window_display                    starts Xvfb when there is no display (stopped at exit)

wine_window_prefix() { # folder
    export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    # A fresh prefix maps the dialog font to a Tahoma it does not have:
    # Latin falls back to a serif face and Qt's edits look empty.
    local face
    for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "MS Sans Serif"; do
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d "DejaVu Sans" /f >/dev/null 2>&1
    done
    wineserver -k >/dev/null 2>&1 || true
}

wine_window_display() {
    [ -z "${DISPLAY:-}" ] || return 0
    local number=$((90 + RANDOM % 400))
    while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
    Xvfb ":$number" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
    wine_window_xvfb=$!
    export DISPLAY=":$number"
    local tries
    for tries in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$number" ] && break
        sleep 0.1
    done
    trap 'wineserver -k >/dev/null 2>&1 || true; kill "$wine_window_xvfb" 2>/dev/null || true' EXIT
}
