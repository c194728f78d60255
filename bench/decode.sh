#!/usr/bin/env bash
# The bitmap reader alone: a 24-megapixel (6000x4000) 32-bit bit-field bitmap
# against the same picture as a plain 24-bit bitmap, in one run.
#
# Builds bench/decode_bitmap.cpp with the reader's sources, makes the 24-bit
# bitmap and from it two V4 bit-field bitmaps (R-G-B-x in the low bytes, the
# order FreeImage's own reader gets wrong, and A2-R10-G10-B10), then reads
# each RUNS times in alternating order and prints the medians and the ratios
# to the 24-bit read. The target is a ratio of at most 1.2 for R-G-B-x.
#
#   bench/decode.sh [RUNS]     (default 9; CXX picks the compiler)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-9}
bench_setup

echo "building the reader..." >&2
driver="$work/decode_bitmap"
# shellcheck disable=SC2046
${CXX:-c++} -std=c++20 -O2 -DNDEBUG -I"$top/src" -o "$driver" "$top/bench/decode_bitmap.cpp" \
  $(ls "$top"/src/engine/bmp/*.cpp) "$top/src/platform/input_file.cpp" -lfreeimage

echo "making bitmaps..." >&2
make_bitmap 6000x4000 plain24
"$driver" make "$work/plain24.bmp" "$work/rgbx32.bmp" rgbx
"$driver" make "$work/plain24.bmp" "$work/argb2101010.bmp" argb2101010

"$driver" time "$runs" "$work/plain24.bmp" "$work/rgbx32.bmp" "$work/argb2101010.bmp" >"$work/times"
base=$(awk 'NR == 1 { print $2 }' "$work/times")
echo "medians of $runs reads each, alternating; 6000x4000"
while read -r file seconds; do
  printf '%-16s %8.4f s  ratio to 24-bit %.2f\n' "$(basename "$file" .bmp)" "$seconds" "$(ratio "$seconds" "$base")"
done <"$work/times"
