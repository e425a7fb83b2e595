#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the tree is
# complete and works: the installed bench starts against its emulator, and the
# example component builds against the installed header and takes a sale.
# Usage: install_test.sh BUILD_DIR EXAMPLE_TEST_PROGRAM
set -euo pipefail
build=$1
example_test=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }

for file in bin/drvtest share/drvtest/components.ini include/drvtest/component_abi.h \
            share/applications/drvtest.desktop share/icons/hicolor/scalable/apps/drvtest.svg \
            share/doc/drvtest/README.md share/doc/drvtest/copyright share/metainfo/drvtest.metainfo.xml \
            share/drvtest/examples/minimal_component/CMakeLists.txt \
            share/drvtest/examples/minimal_component/minimal_component.c; do
    [ -f "$prefix/$file" ] || fail "missing $file"
done
ls "$prefix"/lib*/drvtest/drvtest_emulator.so >/dev/null 2>&1 || fail "missing the emulator module"
ls "$prefix"/lib*/drvtest/drvtest_emulator_page.so >/dev/null 2>&1 || fail "missing the emulator's settings page module"
grep -q '^Exec=drvtest$' "$prefix/share/applications/drvtest.desktop" || fail "the .desktop entry does not start drvtest"
grep -q '^Icon=drvtest$' "$prefix/share/applications/drvtest.desktop" || fail "the .desktop entry names no icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/drvtest.desktop" || fail "the .desktop entry is not valid"
fi
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/drvtest.svg" || fail "the icon is not SVG"

# The installed bench, with no registry but its own default, starts against
# the emulator and ends on its own (exit status 0 means the driver exists).
config=$work/config
mkdir -p "$config"
env -u DRVTEST_COMPONENTS XDG_CONFIG_HOME="$config" DRVTEST_QUIT_WHEN_IDLE=1 QT_QPA_PLATFORM=offscreen \
    "$prefix/bin/drvtest" 2>"$work/bench.err" || { cat "$work/bench.err"; fail "the installed bench did not start against its emulator"; }
"$prefix/bin/drvtest" --help | grep -q -- '--register' || fail "--help does not list --register"

# The example, built on its own against the installed header only.
cmake -S "$prefix/share/drvtest/examples/minimal_component" -B "$work/example" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >"$work/example.log" 2>&1 ||
    { cat "$work/example.log"; fail "the example does not configure against the install"; }
grep -q "DRVTEST_ABI_INCLUDE_DIR:PATH=$prefix/include" "$work/example/CMakeCache.txt" ||
    fail "the example did not find the installed header"
cmake --build "$work/example" >>"$work/example.log" 2>&1 || { cat "$work/example.log"; fail "the example does not build"; }
module=$work/example/minimal_component.so
[ -f "$module" ] || fail "the example built no module"

# Registered the way an operator would, in the user's registry, it takes a sale.
env -u DRVTEST_COMPONENTS XDG_CONFIG_HOME="$config" "$prefix/bin/drvtest" --register "$module" >"$work/register.log" ||
    { cat "$work/register.log"; fail "--register refused the example"; }
grep -q "AddIn.tarvik_v2019y" "$config/drvtest/components.ini" || fail "--register wrote no entry"
env -u DRVTEST_COMPONENTS DRVTEST_TEST_COMPONENTS="$config/drvtest/components.ini" XDG_CONFIG_HOME="$config" \
    QT_QPA_PLATFORM=offscreen "$example_test" ||
    fail "a sale against the example built from the install failed"
echo "install_test: passed"
