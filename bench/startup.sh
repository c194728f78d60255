#!/usr/bin/env bash
# Start-up cost against cjpeg, in one run.
#
# Makes a 64x64 and a 1-megapixel 24-bit bitmap and times one process per file:
#   tarvex -q -i IN -o OUT                    (quality 95, 4:4:4)
#   cjpeg -quality 95 -sample 1x1 -outfile OUT IN
# ROUNDS rounds in alternating order, each of BATCH runs of one tool back to
# back, and prints the median time per run with tarvex's ratio to cjpeg.
#
#   bench/startup.sh [ROUNDS [BATCH]]   (default 15 rounds of 40 runs;
#                                        TARVEX=path picks the binary)
set -euo pipefail
source "$(dirname "$0")/common.sh"
rounds=${1:-15}
batch=${2:-40}
bench_setup

echo "making bitmaps..." >&2
make_bitmap 64x64 tiny
make_bitmap 1000x1000 mp1

bench() {  # name
  local in="$work/$1.bmp"
  : >"$work/t.tarvex"; : >"$work/t.cjpeg"
  for ((i = 0; i < rounds; i++)); do
    per_run "$batch" "$tarvex" -q -i "$in" -o "$work/out" >>"$work/t.tarvex"
    per_run "$batch" cjpeg -quality 95 -sample 1x1 -outfile "$work/out/c.jpg" "$in" >>"$work/t.cjpeg"
  done
  [[ -s "$work/out/$1.jpg" ]] || { echo "tarvex wrote no output for $1" >&2; exit 1; }
  local t c
  t=$(median <"$work/t.tarvex"); c=$(median <"$work/t.cjpeg")
  printf '%-5s tarvex %8.3f ms  cjpeg %8.3f ms  tarvex/cjpeg %.2f\n' "$1" \
    "$(awk -v s="$t" 'BEGIN { print s * 1000 }')" "$(awk -v s="$c" 'BEGIN { print s * 1000 }')" "$(ratio "$t" "$c")"
}

echo "medians of $rounds alternating rounds of $batch runs each"
bench tiny
bench mp1
