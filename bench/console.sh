#!/usr/bin/env bash
# Console conversion against the reference encoders, in one run.
#
# Makes a 24-megapixel (6000x4000) and a 1-megapixel 24-bit bitmap and times
#   tarvex -q -i BIG -o OUT
#   cjpeg -quality 95 -sample 1x1            (libjpeg-turbo, the floor for this job)
#   convert -quality 95 -sampling-factor 1x1 (ImageMagick)
# in alternating order, RUNS times each, and prints the medians of wall time and
# peak memory with tarvex's ratios to each reference.
#
#   bench/console.sh [RUNS]     (default 7; builds build/ first when needed)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-7}
bench_setup

echo "making bitmaps..." >&2
make_bitmap 6000x4000 big
make_bitmap 1000x1000 small

bench() {  # name
  local name=$1 in="$work/$1.bmp"
  : >"$work/t.tarvex"; : >"$work/t.cjpeg"; : >"$work/t.convert"
  for ((i = 0; i < runs; i++)); do
    measure "$tarvex" -q -i "$in" -o "$work/out" >>"$work/t.tarvex"
    measure cjpeg -quality 95 -sample 1x1 -outfile "$work/out/c.jpg" "$in" >>"$work/t.cjpeg"
    measure /usr/bin/convert "$in" -quality 95 -sampling-factor 1x1 "$work/out/m.jpg" >>"$work/t.convert"
  done
  for tool in tarvex cjpeg convert; do
    wall[$tool]=$(wall_of "$work/t.$tool")
    mem[$tool]=$(memory_of "$work/t.$tool")
  done
  printf '%-6s %-8s wall %7.4f s  peak %8d KB\n' "$name" tarvex "${wall[tarvex]}" "${mem[tarvex]}"
  for ref in cjpeg convert; do
    printf '%-6s %-8s wall %7.4f s  peak %8d KB   tarvex/%s: wall %.2f  memory %.2f\n' "$name" "$ref" \
      "${wall[$ref]}" "${mem[$ref]}" "$ref" \
      "$(ratio "${wall[tarvex]}" "${wall[$ref]}")" "$(ratio "${mem[tarvex]}" "${mem[$ref]}")"
  done
}

declare -A wall mem
echo "medians of $runs runs each, alternating"
bench big
bench small
