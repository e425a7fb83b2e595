#!/usr/bin/env bash
# The Windows side in CI: cross-compiles the whole program for 64-bit Windows
# with mingw-w64 and a Qt for Windows built from Debian's source
# (scripts/build-qt-windows.sh: built into a cache folder when it is not
# there, about 20 minutes, reused otherwise), and the parts without Qt (the
# automation and driver layers, the command line, the COM servers, their
# tests) for 32-bit Windows, warnings as errors; runs the COM tests, the
# script-host tests and the widget tests under Wine in a fresh prefix; plays
# the scenarios of tests/com/outside/ against Wine's own automation servers
# (Scripting.Dictionary, VBScript.RegExp, Scripting.FileSystemObject); runs
# the COM access benchmark; makes the installer and tries it under Wine (the
# installed window starts once under Xvfb). Exits non-zero on any failure.
#
# The machine's own Wine is 64-bit only (its kernel cannot run 32-bit x86
# code), so the 32-bit side runs last, under the Wine of scripts/wine32.sh (a
# cached Debian chroot whose 32-bit code runs under qemu): the bitness bridge
# (the 64-bit runner reaching the 32-bit emulator and the 32-bit hostile
# server through drvtest-host32.exe, Wine's own 32-bit automation servers
# through it, the 32-bit emulator compared with the 64-bit fresh one, the
# installed window against the 32-bit emulator only) and the 32-bit build's
# COM tests (tests/com/wine32-checks.sh); last, the bridge's access benchmark
# (bench/bridge.sh: figures, not a test).
#
#     .ci/com.sh [build folder]      (default: build-com; the 32-bit one gets "32" appended)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-com}
build32=${build}32

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine googletest nsis
    qt6-translations-l10n xvfb xauth fonts-dejavu-core fonts-liberation libxml2-utils)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    echo "== installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Wine must not find a display: the tests run headless.
unset DISPLAY WAYLAND_DISPLAY

echo "== Qt for Windows"
qt=$(bash scripts/build-qt-windows.sh | tail -n 1)
echo "Qt for Windows: $qt"

common=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DDRVTEST_BUILD_TESTS=ON)

echo "== cross-compile for 64-bit Windows, with the window"
# Qt's toolchain file finds its Qt and chains to ours.
cmake -S . -B "$build" "${common[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DDRVTEST_BUILD_BENCH=ON
cmake --build "$build" -j"$(nproc)"

echo "== COM, script-host and widget tests under Wine"
ctest --test-dir "$build" -L 'com|widgets' --output-on-failure --timeout 600

echo "== Wine's own automation servers through the runner (--progid, tests/com/outside/)"
bash tests/com/outside-servers.sh "$build/outside-servers" "$build/bin/drvtest-run.exe"

echo "== the frames' text checks on the windows platform (Xvfb)"
bash scripts/windows-platform-checks.sh "$build"

echo "== COM access benchmark under Wine"
bash bench/com.sh "$build"

echo "== cross-compile for 32-bit Windows, without Qt (run below, under the 32-bit Wine)"
cmake -S . -B "$build32" "${common[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" \
    -DDRVTEST_BUILD_GUI=OFF
cmake --build "$build32" -j"$(nproc)"

echo "== installer"
bash installer/build.sh "$build" "$build32" "$build/drvtest-setup.exe"
bash installer/check-under-wine.sh "$build/drvtest-setup.exe" "$build" "$build/installer-check"

echo "== the 32-bit side under the 32-bit Wine (scripts/wine32.sh)"
bash scripts/wine32.sh prepare
bash tests/com/wine32-checks.sh "$build" "$build32" "$build/drvtest-setup.exe"

# Figures only: it fails on a broken run (a host, a registration or an access
# that fails), never on a timing.
echo "== the bitness bridge's access benchmark under the 32-bit Wine"
bash bench/bridge.sh "$build" "$build32" 5 500
