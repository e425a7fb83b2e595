#!/usr/bin/env bash
# Cross-builds the minimal Qt the bench's window needs on 64-bit Windows
# (Core, Gui, Widgets, the windows platform plugin, the windowsvista style)
# from Debian's own qt6-base source, in the version of the host's Qt, whose
# moc, rcc and uic serve as host tools. The result is installed into a cache
# folder outside the tree, keyed by the Qt version and the configure options,
# and reused when it is already there.
#
#     scripts/build-qt-windows.sh            prints the Qt prefix on its last line
#
# Environment:
#     DRVTEST_QT_WINDOWS   use this Qt prefix instead (nothing is built; it is checked)
#     DRVTEST_QT_CACHE     cache folder (default: ${XDG_CACHE_HOME:-$HOME/.cache}/drvtest)
#     DRVTEST_QT_JOBS      parallel build jobs (default: the number of cores)
#
# The source comes through apt, so apt checks it against the signed archive
# index. When the machine has no deb-src entry, a private apt configuration is
# made from the machine's own deb entries (the same archives and keys); the
# system's apt configuration is left as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
triplet=x86_64-w64-mingw32

log() { echo "build-qt-windows: $*" >&2; }
die() {
    log "$*"
    exit 1
}

check_prefix() { # prefix
    [ -f "$1/lib/cmake/Qt6/qt.toolchain.cmake" ] && [ -f "$1/bin/Qt6Widgets.dll" ] &&
        [ -f "$1/plugins/platforms/qwindows.dll" ]
}

if [ -n "${DRVTEST_QT_WINDOWS:-}" ]; then
    check_prefix "$DRVTEST_QT_WINDOWS" ||
        die "DRVTEST_QT_WINDOWS=$DRVTEST_QT_WINDOWS is not a Qt for Windows (no Qt6Widgets.dll, qwindows.dll or qt.toolchain.cmake)"
    echo "$DRVTEST_QT_WINDOWS"
    exit 0
fi

packages=(cmake ninja-build perl dpkg-dev qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
upstream_version=${host_version#*:}
upstream_version=${upstream_version%%[+-]*}

configure_options=(
    -release -shared -xplatform win32-g++ -qt-host-path /usr
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-feature-network -no-feature-sql -no-feature-printsupport
    -no-feature-concurrent -no-feature-xml -no-feature-vulkan
    # Without Direct2D the windows platform plugin misses its DirectWrite font database.
    -feature-direct2d -no-feature-direct2d1_1
    # The source tarball has no wintab headers.
    -no-feature-tabletevent
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype -qt-doubleconversion
)

# Qt links the C++ runtime as DLLs; the window is linked against the same ones.
toolchain_text="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triplet-gcc-posix)
set(CMAKE_CXX_COMPILER $triplet-g++-posix)
set(CMAKE_RC_COMPILER $triplet-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triplet)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
"
compiler_version=$($triplet-g++-posix -dumpfullversion)
key=$(printf '%s\n' "$host_version" "$compiler_version" "${configure_options[*]}" "$toolchain_text" |
    sha256sum | cut -c1-12)
cache=${DRVTEST_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/drvtest}
prefix=$cache/qt-windows/$upstream_version-$key

if check_prefix "$prefix" && [ -f "$prefix/.drvtest-complete" ]; then
    log "reusing $prefix"
    echo "$prefix"
    exit 0
fi

work=$cache/qt-windows/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial" "$work/apt/sources.list.d"
printf '%s' "$toolchain_text" >"$work/toolchain.cmake"

# A private apt whose sources are the machine's own, as deb-src.
deb_src_from_machine() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        sed -E 's/^Types:.*/Types: deb-src/' "$file"
        echo
    done
    if [ -f /etc/apt/sources.list ]; then
        grep -E '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list | sed -E 's/^([[:space:]]*)deb([[:space:]])/\1deb-src\2/' \
            >"$work/apt/sources.list.d/machine.list" || true
    fi
}
deb_src_from_machine >"$work/apt/sources.list.d/machine.sources"
grep -q 'deb-src' "$work/apt/sources.list.d/machine.sources" "$work/apt/sources.list.d/machine.list" 2>/dev/null ||
    die "no apt source on this machine to derive a deb-src entry from"
apt_private=(
    -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt" -o "Debug::NoLocking=1"
)
log "fetching the source index"
apt-get "${apt_private[@]}" update >&2
log "fetching qt6-base $host_version source"
(cd "$work" && apt-get "${apt_private[@]}" source --download-only "qt6-base=$host_version" >&2)
dsc=$(ls "$work"/qt6-base_*.dsc)
# apt checked the files against the signed index; dpkg-source unpacks them
# and applies Debian's patches (upstream fixes among them).
(cd "$work" && dpkg-source --no-check -x "$dsc" src >&2)

log "configuring (Qt $upstream_version for $triplet into $prefix)"
mkdir -p "$work/build"
(cd "$work/build" && "$work/src/configure" -prefix "$prefix" "${configure_options[@]}" -- -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1) ||
    {
        tail -40 "$work/configure.log" >&2
        die "configure failed; the whole log is $work/configure.log"
    }
log "building (this takes a while the first time)"
cmake --build "$work/build" --parallel "${DRVTEST_QT_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 ||
    {
        tail -40 "$work/build.log" >&2
        die "build failed; the whole log is $work/build.log"
    }
cmake --install "$work/build" >"$work/install.log" 2>&1 || die "install failed; see $work/install.log"
cp "$work/toolchain.cmake" "$prefix/drvtest-toolchain.cmake"
check_prefix "$prefix" || die "the installed Qt in $prefix lacks Qt6Widgets.dll, qwindows.dll or qt.toolchain.cmake"
touch "$prefix/.drvtest-complete"
rm -rf "$work"
log "installed into $prefix"
echo "$prefix"
