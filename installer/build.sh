#!/usr/bin/env bash
# Makes the Windows installer from the two cross builds. The 64-bit build's
# install step lays out the program folder (the window with Qt's libraries,
# plugins and translations, the runtime DLLs, the runner, the component
# host; stripped), with the 32-bit build's component host added; the
# installer takes that folder whole, and its uninstaller removes the same
# files, listed here from it.
#
#     installer/build.sh <64-bit build folder> <32-bit build folder> <installer.exe>
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build64=$(cd "$1" && pwd)
build32=$(cd "$2/bin" && pwd)
outfile=$(realpath -m "$3")
stage=$build64/installer-stage

rm -rf "$stage"
cmake --install "$build64" --prefix "$stage/tree" --strip >"$stage.log" 2>&1 ||
    {
        cat "$stage.log" >&2
        echo "installer: the install step of $build64 failed" >&2
        exit 1
    }
program=$stage/tree/bin
[ -f "$program/drvtest.exe" ] || {
    echo "installer: $build64 has no drvtest.exe (build it with Qt for Windows: .ci/com.sh)" >&2
    exit 1
}
# The 32-bit component host goes beside the window: the 64-bit bench reaches
# 32-bit in-process servers through it.
[ -f "$build32/drvtest-host32.exe" ] || {
    echo "installer: $2 has no drvtest-host32.exe (the 32-bit build: .ci/com.sh)" >&2
    exit 1
}
cp "$build32/drvtest-host32.exe" "$program/"
i686-w64-mingw32-strip --strip-unneeded "$program/drvtest-host32.exe"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build64/CMakeCache.txt")
[ -n "$version" ] || {
    echo "installer: no project version in $build64/CMakeCache.txt" >&2
    exit 1
}

# What the uninstaller removes: each file, then each folder, deepest first.
files=$stage/program-files.nsh
{
    (cd "$program" && find . -type f | sort) | while IFS= read -r file; do
        printf 'Delete "$INSTDIR\\%s"\n' "$(echo "${file#./}" | tr / '\\')"
    done
    (cd "$program" && find . -mindepth 1 -type d | sort -r) | while IFS= read -r folder; do
        printf 'RMDir "$INSTDIR\\%s"\n' "$(echo "${folder#./}" | tr / '\\')"
    done
} >"$files"

makensis -V2 -NOCD -INPUTCHARSET UTF8 -DBUILD64="$build64/bin" -DBUILD32="$build32" -DPROGRAM="$program" \
    -DPROGRAM_FILES="$files" -DVERSION="$version" -DSOURCE="$source_dir" -DOUTFILE="$outfile" \
    "$source_dir/installer/drvtest.nsi"
echo "installer: $outfile ($(($(stat -c %s "$outfile") / 1024)) KiB)"
