#!/usr/bin/env bash
# Frame and watermarks against the plain conversion, in one run.
#
# On a 24-megapixel (6000x4000) 24-bit bitmap, times the plain conversion and
#   frame      a 20-pixel solid frame on every side
#   text       an antialiased text watermark
#   picture    a picture watermark at half opacity
# in alternating order, RUNS times each, and prints the medians of wall time and
# peak memory with each run's ratio to the plain conversion.
#
#   bench/draw.sh [RUNS]     (default 7; TARVEX=path picks the binary)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-7}
bench_setup

echo "making bitmaps..." >&2
make_bitmap 6000x4000 big
/usr/bin/convert -size 400x200 -seed 3 plasma:fractal "PNG24:$work/logo.png"

declare -A args=(
  [plain]=""
  [frame]="--fr-solid-left=20 --fr-solid-right=20 --fr-solid-top=20 --fr-solid-bottom=20 --fr-solid-left-color=FF0000"
  [text]="--wm-text=Velmora --wm-font=Arial --wm-font-size=48 --wm-text-antialiasing --wm-back-opacity=128"
  [picture]="--wm-image=$work/logo.png --wm-image-opacity=128"
)
runs_of=(plain frame text picture)

for name in "${runs_of[@]}"; do : >"$work/t.$name"; done
for ((i = 0; i < runs; i++)); do
  for name in "${runs_of[@]}"; do
    # shellcheck disable=SC2086
    measure "$tarvex" -q -i "$work/big.bmp" -o "$work/out" ${args[$name]} >>"$work/t.$name"
    [[ -s "$work/out/big.jpg" ]] || { echo "tarvex wrote no output for $name" >&2; exit 1; }
    rm -f "$work/out/big.jpg"
  done
done

plain_wall=$(wall_of "$work/t.plain")
plain_memory=$(memory_of "$work/t.plain")
echo "medians of $runs runs each, alternating; 6000x4000 24-bit"
for name in "${runs_of[@]}"; do
  w=$(wall_of "$work/t.$name"); m=$(memory_of "$work/t.$name")
  printf '%-8s wall %7.4f s  peak %8d KB   /plain: wall %.2f  memory %.2f\n' "$name" "$w" "$m" \
    "$(ratio "$w" "$plain_wall")" "$(ratio "$m" "$plain_memory")"
done
