#!/usr/bin/env bash
# Start-up of the bench's window under Wine, from the program's start to its
# first frame painted (windows platform, Xvfb, against the emulator's COM
# server), against a minimal Qt window built with the same Qt
# (bench/minimal_window.cpp). The two run in alternation, pair by pair (each
# pair in the other order than the last); the figure is the median of the
# per-pair ratios with the middle half of them as its spread, next to its
# target. Not a pass/fail test.
#
#     bench/startup-wine.sh <64-bit cross build folder with Qt> [pairs]     (default 15)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1/bin" && pwd)
pairs=${2:-15}
for program in drvtest.exe minimal_window.exe drvtest_emulator_com.dll; do
    [ -f "$bin/$program" ] || {
        echo "startup-wine: $bin has no $program (build with Qt and -DDRVTEST_BUILD_BENCH=ON)" >&2
        exit 1
    }
done
source "$source_dir/scripts/wine-window.sh"
wine_window_prefix "$(cd "$1" && pwd)/startup-prefix"
wine_window_display
cd "$bin"
# One Wine server for the whole run, as on a desktop where Wine is running;
# started before anything else in the prefix, which would start one that ends
# with it.
wineserver -p
wine regsvr32 /s drvtest_emulator_com.dll >/dev/null 2>&1
export XDG_DATA_HOME="Z:$WINEPREFIX/emulator-data" XDG_CONFIG_HOME="Z:$WINEPREFIX/emulator-config"
export DRVTEST_QUIT_AFTER_FIRST_FRAME=1

# Milliseconds from the start to the line the program prints at its first frame.
run_once() { # program
    local start painted
    start=$(date +%s%N)
    painted=$(wine "$1" 2>/dev/null | while IFS= read -r line; do
        case $line in "first frame painted"*)
            date +%s%N
            break
            ;;
        esac
    done)
    [ -n "$painted" ] || {
        echo "startup-wine: $1 painted no frame" >&2
        exit 1
    }
    echo $(((painted - start) / 1000000))
}

# One run of each first, so that both start from a warm file cache.
warm=$(run_once minimal_window.exe)
warm=$(run_once drvtest.exe)
floor=()
window=()
for ((pair = 0; pair < pairs; ++pair)); do
    if ((pair % 2 == 0)); then
        first=$(run_once minimal_window.exe)
        second=$(run_once drvtest.exe)
        floor+=("$first")
        window+=("$second")
    else
        first=$(run_once drvtest.exe)
        second=$(run_once minimal_window.exe)
        window+=("$first")
        floor+=("$second")
    fi
done

# Median and middle half (25th to 75th percentile) of the values.
summary() { # label unit values...
    local label=$1 unit=$2
    shift 2
    printf '%s\n' "$@" | sort -g | awk -v label="$label" -v unit="$unit" '
        { v[NR] = $1 }
        function at(p,   i) { i = 1 + p * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
        END { printf "%-44s %8.2f %s  (middle half %.2f .. %.2f)\n", label, at(0.5), unit, at(0.25), at(0.75) }'
}
ratios=()
for ((i = 0; i < pairs; ++i)); do
    ratios+=("$(awk -v a="${window[i]}" -v b="${floor[i]}" 'BEGIN { printf "%.4f", a / b }')")
done
echo "Start-up to the first frame under Wine (windows platform, Xvfb), $pairs pairs in alternation"
summary "floor: minimal Qt window" ms "${floor[@]}"
summary "drvtest.exe against the emulator" ms "${window[@]}"
summary "start-up, ratio to the floor (target <= 1.5)" x "${ratios[@]}"
