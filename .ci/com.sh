#!/usr/bin/env bash
# The Windows side in CI: cross-compiles the automation and driver layers,
# the program's command line, the COM servers, their tests and the COM
# benchmark with mingw-w64 for 64-bit and 32-bit Windows (warnings as
# errors); runs the COM tests and the script-host tests under Wine in a fresh
# prefix; runs the COM access benchmark; makes the installer and tries it
# under Wine. Exits non-zero on any failure.
#
# A 32-bit Wine cannot run on these machines (its loader fails, and
# installing it breaks the 64-bit one), so the 32-bit build is compiled and
# linked only.
#
#     .ci/com.sh [build folder]      (default: build-com; the 32-bit one gets "32" appended)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-com}
build32=${build}32

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine googletest nsis)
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

configure() { # folder toolchain extra options...
    local folder=$1 toolchain=$2
    shift 2
    cmake -S . -B "$folder" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        -DDRVTEST_BUILD_GUI=OFF \
        -DDRVTEST_BUILD_TESTS=ON "$@"
}

echo "== cross-compile for 64-bit Windows"
configure "$build" mingw-w64.cmake -DDRVTEST_BUILD_BENCH=ON
cmake --build "$build" -j2

echo "== COM backend and script-host tests under Wine"
ctest --test-dir "$build" -L com --output-on-failure --timeout 300

echo "== COM access benchmark under Wine"
bash bench/com.sh "$build"

echo "== cross-compile for 32-bit Windows (compile and link only)"
configure "$build32" mingw-w64-i686.cmake
cmake --build "$build32" -j2

echo "== installer"
bash installer/build.sh "$build" "$build32" "$build/drvtest-setup.exe"
bash installer/check-under-wine.sh "$build/drvtest-setup.exe" "$build" "$build/installer-check"
