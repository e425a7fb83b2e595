#!/usr/bin/env bash
# Makes the Debian package from a build folder, checks it with lintian
# (no error, no warning; its copyright file in the machine-readable format),
# installs it with apt, starts the installed bench offscreen against the
# emulator the package brings, and removes the package again.
# Usage: scripts/check-deb.sh [BUILD_DIR]   (default: build)
# Needs root (or sudo) for apt; installs lintian when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi

fail() { echo "check-deb: $*" >&2; exit 1; }

if ! command -v lintian >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
    $sudo apt-get update
    $sudo apt-get install -y --no-install-recommends lintian dpkg-dev
fi
dpkg -s drvtest >/dev/null 2>&1 && fail "a drvtest package is installed already; remove it first"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target drvtest drvtest-run drvtest_emulator man_pages
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
debs=("$work"/package/drvtest_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no package"
deb=${debs[0]}
echo "check-deb: made $(basename "$deb")"
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || fail "the package does not depend on Qt's widgets library"

# Errors and warnings fail the check (what the package must accept is in its
# lintian overrides, each with its reason); informational tags are shown.
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" || fail "lintian found errors or warnings"

# The copyright file in the machine-readable format: lintian reads that format
# only in a source package, so a minimal one around the package's own file
# goes through lintian's copyright checks.
version=$(dpkg-deb --field "$deb" Version)
source_tree=$work/source/drvtest-${version%-*}
mkdir -p "$source_tree/debian/source"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/drvtest/copyright >"$source_tree/debian/copyright"
echo '3.0 (native)' >"$source_tree/debian/source/format"
maintainer=$(dpkg-deb --field "$deb" Maintainer)
cat >"$source_tree/debian/control" <<CONTROL
Source: drvtest
Maintainer: $maintainer
Section: utils
Priority: optional
Standards-Version: 4.6.2

Package: drvtest
Architecture: any
Description: $(dpkg-deb --field "$deb" Description | head -n 1)
 Only the copyright file of the binary package is checked.
CONTROL
cat >"$source_tree/debian/changelog" <<CHANGELOG
drvtest (${version%-*}) unstable; urgency=medium

  * Only the copyright file of the binary package is checked.

 -- $maintainer  $(date -R -u -d @0)
CHANGELOG
(cd "$work/source" && dpkg-source -b "$(basename "$source_tree")") >"$work/source.log" 2>&1 ||
    { cat "$work/source.log"; fail "cannot make the source package for the copyright check"; }
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$source_tree/debian/copyright" ||
    fail "the copyright file does not declare the machine-readable format"
lintian --check-part debian/copyright/dep5,debian/copyright --fail-on error,warning --display-info --tag-display-limit 0 \
    "$work"/source/drvtest_*.dsc || fail "lintian finds the copyright file not in the machine-readable format"
echo "check-deb: lintian finds no warning in the package and its copyright file"

$sudo apt-get install -y --no-install-recommends "$deb"
removed=false
remove() { $removed || $sudo apt-get remove -y --purge drvtest >/dev/null; removed=true; }
trap 'remove; rm -rf "$work"' EXIT

for file in /usr/bin/drvtest /usr/bin/drvtest-run /usr/share/applications/drvtest.desktop \
            /usr/share/icons/hicolor/scalable/apps/drvtest.svg /usr/share/metainfo/drvtest.metainfo.xml \
            /usr/share/drvtest/components.ini /usr/share/doc/drvtest/copyright \
            /usr/share/man/man1/drvtest.1.gz /usr/share/man/man1/drvtest-run.1.gz /usr/share/man/man1/drvtest-host.1.gz; do
    [ -f "$file" ] || fail "the installed package lacks $file"
done

# man, where there is one, finds the installed pages by name.
if command -v man >/dev/null; then
    for page in drvtest drvtest-run drvtest-host; do
        [ "$(man -w "$page" 2>/dev/null)" = "/usr/share/man/man1/$page.1.gz" ] || fail "man does not find $page(1)"
    done
fi

# The installed bench, with no registry but the package's own, starts against
# the packaged emulator and ends on its own (exit status 0: the driver exists).
mkdir -p "$work/config"
env -u DRVTEST_COMPONENTS XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" DRVTEST_QUIT_WHEN_IDLE=1 QT_QPA_PLATFORM=offscreen \
    /usr/bin/drvtest 2>"$work/bench.err" || { cat "$work/bench.err"; fail "the installed bench did not start"; }
# The installed runner plays an example scenario against the packaged emulator.
env -u DRVTEST_COMPONENTS XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    /usr/bin/drvtest-run examples/cash.json >"$work/run.log" 2>&1 ||
    { cat "$work/run.log"; fail "the installed runner did not play examples/cash.json"; }

remove
[ ! -e /usr/bin/drvtest ] || fail "removing the package left /usr/bin/drvtest"
echo "check-deb: passed"
