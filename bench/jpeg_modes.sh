#!/usr/bin/env bash
# Each JPEG mode against cjpeg in the same mode, in one run.
#
# Makes a 24-megapixel (6000x4000) photo-like 24-bit bitmap and times tarvex
# on all processors (and with TARVEX_THREADS=1) writing it at quality 95 with
# 4:4:4 sampling, each mode beside cjpeg's:
#   STANDARD     cjpeg -quality 95 -sample 1x1
#   OPTIMIZED    cjpeg ... -optimize
#   PROGRESSIVE  cjpeg ... -progressive
# Runs alternate, tarvex then cjpeg, RUNS rounds; prints the medians of the
# wall times and the median of the pairs' ratios, and checks that tarvex's
# file has the bytes of its one-thread file and decodes (djpeg) to the pixels
# of cjpeg's file of the same mode.
#
#   bench/jpeg_modes.sh [RUNS]   (default 9; TARVEX=path picks the binary,
#                                 default build/tarvex, built when missing)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-9}
bench_setup

width=6000 height=4000
echo "making bitmap..." >&2
make_bitmap ${width}x${height} big
in="$work/big.bmp"

modes=(STANDARD OPTIMIZED PROGRESSIVE)
declare -A cjpeg_mode=([STANDARD]="" [OPTIMIZED]="-optimize" [PROGRESSIVE]="-progressive")

# One tarvex run of MODE on THREADS threads ("all": every processor, asked
# for, as the helpers otherwise stay off processors that other programs keep
# busy), its wall time and peak memory printed; the file is kept as
# $work/MODE.THREADS.jpg.
tarvex_run() {
  local mode=$1 threads=$2 line count=$2
  [[ $threads == all ]] && count=$(nproc)
  line=$(measure env TARVEX_THREADS="$count" "$tarvex" -q -i "$in" -o "$work/out" --jpg-quality=95 \
    --jpg-chroma=NONE --jpg-save-as="$mode")
  [[ -s "$work/out/big.jpg" ]] || { echo "tarvex wrote no output for $mode" >&2; exit 1; }
  mv "$work/out/big.jpg" "$work/$mode.$threads.jpg"
  echo "$line"
}

for mode in "${modes[@]}"; do : >"$work/t.$mode"; : >"$work/t1.$mode"; : >"$work/c.$mode"; : >"$work/r.$mode"; done
for ((i = 0; i < runs; i++)); do
  for mode in "${modes[@]}"; do
    t=$(tarvex_run "$mode" all)
    # shellcheck disable=SC2086
    c=$(measure cjpeg -quality 95 -sample 1x1 ${cjpeg_mode[$mode]} -outfile "$work/c.$mode.jpg" "$in")
    echo "$t" >>"$work/t.$mode"
    echo "$c" >>"$work/c.$mode"
    ratio "${t%% *}" "${c%% *}" >>"$work/r.$mode"
    tarvex_run "$mode" 1 >>"$work/t1.$mode"
  done
done

echo "medians of $runs paired runs; ${width}x${height} 24-bit, q95 4:4:4"
printf '%-12s %10s %10s %12s %16s %12s %14s\n' mode tarvex cjpeg tarvex/cjpeg "one thread/cjpeg" "bytes 1/all" "pixels/cjpeg's"
for mode in "${modes[@]}"; do
  t=$(wall_of "$work/t.$mode"); t1=$(wall_of "$work/t1.$mode"); c=$(wall_of "$work/c.$mode")
  r=$(median <"$work/r.$mode")
  bytes=differ pixels=differ
  cmp -s "$work/$mode.all.jpg" "$work/$mode.1.jpg" && bytes=same
  cmp -s <(djpeg -ppm "$work/$mode.all.jpg") <(djpeg -ppm "$work/c.$mode.jpg") && pixels=same
  printf '%-12s %9.4fs %9.4fs %12.2f %16.2f %12s %14s\n' "$mode" "$t" "$c" "$r" "$(ratio "$t1" "$c")" "$bytes" \
    "$pixels"
done
