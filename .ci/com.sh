#!/usr/bin/env bash
# The Windows side in CI: cross-compiles the automation and driver layers and
# the COM servers with mingw-w64 (warnings as errors), then runs the COM
# backend's tests under Wine in a fresh prefix that the test run makes,
# registers the servers in and stops again. Exits non-zero on any failure.
#
#     .ci/com.sh [build folder]      (default: build-com)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-com}

packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 wine googletest)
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

echo "== cross-compile for Windows"
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DDRVTEST_BUILD_GUI=OFF \
    -DDRVTEST_BUILD_TESTS=ON
cmake --build "$build" -j2

echo "== COM backend tests under Wine"
ctest --test-dir "$build" -L com --output-on-failure --timeout 300
