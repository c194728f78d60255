#!/usr/bin/env bash
# Each image stage as a ratio to the plain conversion, in one run.
#
# Makes a 24-megapixel (6000x4000) 24-bit bitmap and times, each writing a
# JPEG of quality 95 with 4:4:4 sampling:
#   plain      tarvex with no stage (and cjpeg -quality 95 -sample 1x1)
#   greyscale  --greyscale             rotate90  --rotation=90
#   rotate180  --rotation=180          flip-lr   --flip-horizontal
#   flip-tb    --flip-vertical         adjust    brightness, contrast, gamma, invert
#   threshold  --threshold=128         resize    50 % LANCZOS
# on all threads and with TARVEX_THREADS=1. All runs alternate, RUNS rounds;
# prints the medians of wall time and peak memory, each stage's ratio to the
# plain run, and tarvex's peak against two full 24-bit pictures (the stages'
# memory limit).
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

# clang-format off
stages=(plain greyscale rotate90 rotate180 flip-lr flip-tb adjust threshold resize)
declare -A args=(
  [plain]=""
  [greyscale]="--greyscale"
  [rotate90]="--rotation=90"
  [rotate180]="--rotation=180"
  [flip-lr]="--flip-horizontal"
  [flip-tb]="--flip-vertical"
  [adjust]="--brightness=10 --contrast=20 --gamma=1.2 --invert"
  [threshold]="--threshold=128"
  [resize]="--width=50 --width-unit=PERCENT --height=50 --height-unit=PERCENT --resize-algorithm=LANCZOS"
)
# clang-format on

in="$work/big.bmp"
for stage in "${stages[@]}"; do : >"$work/t.$stage"; : >"$work/t1.$stage"; done
: >"$work/t.cjpeg"
for ((i = 0; i < runs; i++)); do
  measure cjpeg -quality 95 -sample 1x1 -outfile "$work/out/c.jpg" "$in" >>"$work/t.cjpeg"
  for stage in "${stages[@]}"; do
    # shellcheck disable=SC2086
    measure env -u TARVEX_THREADS "$tarvex" -q -i "$in" -o "$work/out" ${args[$stage]} >>"$work/t.$stage"
    [[ -s "$work/out/big.jpg" ]] || { echo "tarvex wrote no output for $stage" >&2; exit 1; }
    rm -f "$work/out/big.jpg"
    # shellcheck disable=SC2086
    measure env TARVEX_THREADS=1 "$tarvex" -q -i "$in" -o "$work/out" ${args[$stage]} >>"$work/t1.$stage"
    rm -f "$work/out/big.jpg"
  done
done

plain=$(wall_of "$work/t.plain")
plain1=$(wall_of "$work/t1.plain")
cjpeg=$(wall_of "$work/t.cjpeg")
echo "medians of $runs runs each, alternating; ${width}x${height} 24-bit, two pictures = $limit_kb KB"
printf 'cjpeg      wall %7.4f s   plain/cjpeg %.2f (TARVEX_THREADS=1: %.2f)\n' "$cjpeg" "$(ratio "$plain" "$cjpeg")" \
  "$(ratio "$plain1" "$cjpeg")"
for stage in "${stages[@]}"; do
  t=$(wall_of "$work/t.$stage"); t1=$(wall_of "$work/t1.$stage"); m=$(memory_of "$work/t.$stage")
  printf '%-10s wall %7.4f s  /plain %.2f   TARVEX_THREADS=1: %7.4f s  /plain %.2f   peak %8d KB (%.2f of two pictures)\n' \
    "$stage" "$t" "$(ratio "$t" "$plain")" "$t1" "$(ratio "$t1" "$plain1")" "$m" "$(ratio "$m" "$limit_kb")"
done
