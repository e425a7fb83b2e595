#!/usr/bin/env bash
# Makes the Windows installer from the two cross builds.
#
#     installer/build.sh <64-bit build folder> <32-bit build folder> <installer.exe>
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build64=$(cd "$1/bin" && pwd)
build32=$(cd "$2/bin" && pwd)
outfile=$(realpath -m "$3")
makensis -V2 -NOCD -DBUILD64="$build64" -DBUILD32="$build32" -DSOURCE="$source_dir" -DOUTFILE="$outfile" \
    "$source_dir/installer/drvtest.nsi"
echo "installer: $outfile"
