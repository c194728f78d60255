#!/usr/bin/env bash
# Image stages against ImageMagick doing the same operation, in one run.
#
# Makes a 24-megapixel (6000x4000) 24-bit bitmap and times, each writing a
# JPEG of quality 95 with 4:4:4 sampling:
#   rotate    tarvex --rotation=90                 convert -rotate -90
#   resize    tarvex 50 % LANCZOS                  convert -filter Lanczos -resize 50%
#   greyscale tarvex --greyscale                   convert -colorspace Gray -type TrueColor
# (tarvex turns counter-clockwise, ImageMagick clockwise; a colour input keeps a
# three-channel JPEG in both.) Each pair runs RUNS times in alternating order;
# the medians of wall time and peak memory are printed with tarvex's ratios, and
# tarvex's peak against two full 24-bit pictures (the stages' memory limit).
#
#   bench/stages.sh [RUNS]     (default 7; TARVEX=path picks the binary,
#                               default build/tarvex, built when missing)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-7}
bench_setup

width=6000 height=4000
echo "making bitmap..." >&2
make_bitmap ${width}x${height} big
limit_kb=$((2 * width * height * 3 / 1024))

jpeg=(-quality 95 -sampling-factor 1x1)
# clang-format off
declare -A tarvex_args=(
  [rotate]="--rotation=90"
  [resize]="--width=50 --width-unit=PERCENT --height=50 --height-unit=PERCENT --resize-algorithm=LANCZOS"
  [greyscale]="--greyscale"
)
declare -A convert_args=(
  [rotate]="-rotate -90"
  [resize]="-filter Lanczos -resize 50%"
  [greyscale]="-colorspace Gray -type TrueColor"
)
# clang-format on

bench() {  # operation
  local op=$1 in="$work/big.bmp" t m
  : >"$work/t.tarvex"; : >"$work/t.convert"
  for ((i = 0; i < runs; i++)); do
    # shellcheck disable=SC2086
    measure "$tarvex" -q -i "$in" -o "$work/out" ${tarvex_args[$op]} >>"$work/t.tarvex"
    # shellcheck disable=SC2086
    measure /usr/bin/convert "$in" ${convert_args[$op]} "${jpeg[@]}" "$work/out/m.jpg" >>"$work/t.convert"
  done
  [[ -s "$work/out/big.jpg" ]] || { echo "tarvex wrote no output for $op" >&2; exit 1; }
  rm -f "$work/out/big.jpg"
  t=$(wall_of "$work/t.tarvex"); m=$(memory_of "$work/t.tarvex")
  local ct cm
  ct=$(wall_of "$work/t.convert"); cm=$(memory_of "$work/t.convert")
  printf '%-9s tarvex  wall %7.4f s  peak %8d KB (%.2f of two pictures)\n' "$op" "$t" "$m" "$(ratio "$m" "$limit_kb")"
  printf '%-9s convert wall %7.4f s  peak %8d KB   tarvex/convert: wall %.2f  memory %.2f\n' "$op" "$ct" "$cm" \
    "$(ratio "$t" "$ct")" "$(ratio "$m" "$cm")"
}

echo "medians of $runs runs each, alternating; ${width}x${height} 24-bit, two pictures = $limit_kb KB"
for op in rotate resize greyscale; do bench "$op"; done
