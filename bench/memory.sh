#!/usr/bin/env bash
# Peak memory and wall time of option values that ask for too much, against a
# plain conversion of the same small bitmap in the same run.
#
# Each case converts a 64x48 24-bit bitmap with the options shown; the ones over
# a bound must fail at once (exit 1) and the others stay near the plain run.
# Each case runs RUNS times; the medians are printed with their ratios to the
# plain conversion, and the exit status of the last run.
#
#   bench/memory.sh [RUNS]     (default 5; TARVEX=path picks the binary,
#                               default build/tarvex, built when missing)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-5}
bench_setup

make_bitmap 64x48 tiny
# A flat picture: a few hundred bytes of JPEG that declare 30000 x 16 pixels.
# (cjpeg: ImageMagick's policy refuses the width.)
{ printf 'P5 30000 16 255\n'; head -c 480000 /dev/zero | tr '\0' '\200'; } | cjpeg -grayscale >"$work/wide.jpg"
printf '[cli]\r\n--filename-mask = ../up.jpg\r\n' >"$work/up.ini"

# clang-format off
cases=(
  "plain|"
  "tall column|--width=1 --height=1100000000"
  "wide row|--width=600000000 --height=1"
  "row at the side|--width=65500 --height=1"
  "30000 square|--width=30000 --height=30000"
  "65535 square|--width=65535 --height=65535"
  "huge padding|--wm-text=x --wm-text-padding=16000"
  "huge font|--wm-text=Hello --wm-font-size=4000"
  "huge font turned|--wm-text=Hello --wm-font-size=4000 --wm-text-rotation=37"
  "wide mark turned|--wm-image=$work/wide.jpg --wm-image-rotation=37"
  "mask above|--filename-mask=../up.jpg"
  "mask in profile|--profile=$work/up.ini"
)
# clang-format on

base_wall="" base_memory=""
echo "medians of $runs runs; 64x48 24-bit input"
printf '%-18s %4s %9s %9s %10s %9s\n' case exit "wall s" "x plain" "peak KB" "x plain"
for entry in "${cases[@]}"; do
  name=${entry%%|*} args=${entry#*|}
  : >"$work/t"
  status=0
  for ((i = 0; i < runs; i++)); do
    # shellcheck disable=SC2086
    # (|| true: inside measure a refused case's exit 1 must not end the script)
    measure "$tarvex" -q -i "$work/tiny.bmp" -o "$work/out" $args >>"$work/t" || true
    # shellcheck disable=SC2086
    "$tarvex" -q -i "$work/tiny.bmp" -o "$work/out" $args >/dev/null 2>&1 || status=$?
  done
  rm -f "$work/out/"*.jpg "$work/up.jpg"
  wall=$(wall_of "$work/t") memory=$(memory_of "$work/t")
  [[ -n "$base_wall" ]] || { base_wall=$wall; base_memory=$memory; }
  printf '%-18s %4d %9.4f %9.2f %10d %9.2f\n' "$name" "$status" "$wall" "$(ratio "$wall" "$base_wall")" \
    "$memory" "$(ratio "$memory" "$base_memory")"
done
