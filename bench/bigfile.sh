#!/usr/bin/env bash
# One large picture on all processors, in one run. Every row is a pair timed
# in alternating order, RUNS times, and reports the medians of both and the
# median of the pairs' ratios:
#
#   24 MP, 100 MP   tarvex -q (q95 4:4:4, the defaults)  vs cjpeg -quality 95 -sample 1x1
#                   targets 0.40 x and 0.35 x
#   1 MP            tarvex  vs BASELINE (the program before the strip encoder
#                   and the banded read); target 1.05 x at most
#   24 MP rotated   tarvex --rotation=90  vs the plain run; target 1.10 x at most
#   bulk            50 links to the 24 MP bitmap, one process per file, as many
#                   at a time as there are processors: tarvex vs BASELINE
#                   (strips must not slow a full machine down); target 1.00 x
#   threads         24 MP at TARVEX_THREADS 1, 2, 4, 8 and unset (all), with
#                   where the time goes: read, encode and write from
#                   bench/bigfile_steps.cpp, the rest (start-up, stages, exit)
#                   from the program's wall time
#
#   bench/bigfile.sh [RUNS]     (default 7; TARVEX=path picks the binary,
#                                BASELINE=path the 1 MP reference, else the
#                                row is skipped; CXX the helper's compiler)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-7}
bench_setup

echo "building the steps helper..." >&2
steps="$work/bigfile_steps"
lib=/usr/lib/x86_64-linux-gnu build="$top/build/src"
# Linked as the program is: FreeImage's and the program's libraries, static.
${CXX:-c++} -std=c++20 -O2 -DNDEBUG -I"$top/src" -o "$steps" "$top/bench/bigfile_steps.cpp" \
  -Wl,--whole-archive "$build/libtarvex_freeimage_plugins.a" -Wl,--no-whole-archive "$build/engine/libtarvex_engine.a" \
  "$build/core/libtarvex_core.a" "$build/platform/libtarvex_platform.a" \
  "$lib/libfreeimage.a" "$lib/libjpeg.a" "$lib/libpng16.a" "$lib/libz.a" -lpthread

echo "making bitmaps..." >&2
make_bitmap 6000x4000 mp24
make_bitmap 1000x1000 mp1
"$steps" tile "$work/mp24.bmp" 10000 10000 "$work/mp100.bmp"

# Runs A and B alternately RUNS times; prints "medianA medianB medianRatio".
#   pair 'COMMAND A' 'COMMAND B'   (each one string, run by bash -c)
pair() {
  : >"$work/a"; : >"$work/b"; : >"$work/r"
  local i a b
  for ((i = 0; i < runs; i++)); do
    a=$(measure bash -c "$1" | cut -d' ' -f1)
    b=$(measure bash -c "$2" | cut -d' ' -f1)
    echo "$a" >>"$work/a"; echo "$b" >>"$work/b"; ratio "$a" "$b" >>"$work/r"
  done
  echo "$(median <"$work/a") $(median <"$work/b") $(median <"$work/r")"
}

row() {  # name reference target result...
  printf '%-22s tarvex %8.4f s  %-10s %8.4f s  ratio %.2f  (target %s)\n' "$1" "$4" "$2" "$5" "$6" "$3"
}

plain() { echo "env -u TARVEX_THREADS $tarvex -q -i $work/$1.bmp -o $work/out ${2:-}"; }

echo "medians of $runs runs each, alternating; ratios are medians of the pairs"
for size in mp24 mp100; do
  target=0.40; [[ $size == mp100 ]] && target=0.35
  # shellcheck disable=SC2046
  row "$size plain" cjpeg "$target" $(pair "$(plain $size)" "cjpeg -quality 95 -sample 1x1 -outfile $work/out/c.jpg $work/$size.bmp")
done
mkdir -p "$work/out/base"
if [[ -n ${BASELINE:-} ]]; then
  # shellcheck disable=SC2046
  row "mp1 plain" baseline 1.05 $(pair "$(plain mp1)" "env -u TARVEX_THREADS $BASELINE -q -i $work/mp1.bmp -o $work/out/base")
else
  echo "mp1 plain: BASELINE not given, skipped"
fi
# shellcheck disable=SC2046
row "mp24 --rotation=90" plain 1.10 $(pair "$(plain mp24 --rotation=90)" "$(plain mp24)")

if [[ -n ${BASELINE:-} ]]; then
  mkdir -p "$work/set24"
  for ((i = 0; i < 50; i++)); do ln "$work/mp24.bmp" "$work/set24/p$i.bmp"; done
  bulk() { echo "ls $work/set24 | env -u TARVEX_THREADS xargs -P$(nproc) -I{} $1 -q -i $work/set24/{} -o $work/out/bulk"; }
  mkdir -p "$work/out/bulk"
  # shellcheck disable=SC2046
  row "bulk 50 x mp24" baseline 1.00 $(pair "$(bulk "$tarvex")" "$(bulk "$BASELINE")")
fi

echo
echo "24 MP against the thread count (read, encode and write: the steps helper alone)"
printf '%-8s %9s %9s %9s %9s %9s\n' threads wall read encode write rest
for threads in 1 2 4 8 all; do
  environment="TARVEX_THREADS=$threads"; [[ $threads == all ]] && environment="-u TARVEX_THREADS"
  : >"$work/w"
  for ((i = 0; i < runs; i++)); do
    measure env $environment "$tarvex" -q -i "$work/mp24.bmp" -o "$work/out" | cut -d' ' -f1 >>"$work/w"
  done
  wall=$(median <"$work/w")
  read -r _ r _ e _ w < <(env $environment "$steps" "$runs" "$work/mp24.bmp" "$work/out/steps.jpg")
  printf '%-8s %9.4f %9.4f %9.4f %9.4f %9.4f\n' "$threads" "$wall" "$r" "$e" "$w" \
    "$(awk -v a="$wall" -v r="$r" -v e="$e" -v w="$w" 'BEGIN { print a - r - e - w }')"
done
