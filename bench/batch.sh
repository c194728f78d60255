#!/usr/bin/env bash
# Bulk conversion as scripts run it: one process per file, as many at a time
# as there are processors, against cjpeg driven the same way, in one run.
#
#   500 one-megapixel bitmaps            tarvex, cjpeg
#   50 twenty-four-megapixel bitmaps     tarvex, cjpeg, tarvex --greyscale
#                                        with and without TARVEX_THREADS=1
# Each set runs RUNS times in alternating order through xargs -P"$(nproc)";
# prints the median files per second and the ratios. Bands must not slow a
# bulk run down: greyscale on all threads should convert at least as many
# files per second as with TARVEX_THREADS=1.
#
#   bench/batch.sh [RUNS]     (default 5; TARVEX=path picks the binary)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-5}
bench_setup
jobs=$(nproc)

echo "making bitmaps..." >&2
make_bitmap 1000x1000 mp1
make_bitmap 6000x4000 mp24
# Links of one picture each: the set costs no disk, every process reads a file.
mkdir -p "$work/set1" "$work/set24"
for ((i = 0; i < 500; i++)); do ln "$work/mp1.bmp" "$work/set1/p$i.bmp"; done
for ((i = 0; i < 50; i++)); do ln "$work/mp24.bmp" "$work/set24/p$i.bmp"; done

# One timed pass of a set: prints files per second. THREADS is TARVEX_THREADS
# for the run ("" leaves it unset); ARGS go to tarvex after the file.
pass() {  # set tool threads args...
  local set=$1 tool=$2 threads=$3 count start end
  shift 3
  rm -rf "$work/out"; mkdir -p "$work/out"
  count=$(ls "$work/$set" | wc -l)
  local -a environment=(env -u TARVEX_THREADS)
  [[ -n $threads ]] && environment=(env TARVEX_THREADS="$threads")
  start=$EPOCHREALTIME
  if [[ $tool == cjpeg ]]; then
    ls "$work/$set" | xargs -P"$jobs" -I{} cjpeg -quality 95 -sample 1x1 -outfile "$work/out/{}.jpg" "$work/$set/{}"
  else
    ls "$work/$set" | "${environment[@]}" xargs -P"$jobs" -I{} "$tarvex" -q -i "$work/$set/{}" -o "$work/out" "$@"
  fi
  end=$EPOCHREALTIME
  [[ $(ls "$work/out" | wc -l) -eq $count ]] || { echo "$tool wrote $(ls "$work/out" | wc -l) of $count files" >&2; exit 1; }
  awk -v a="$start" -v b="$end" -v n="$count" 'BEGIN { printf "%.3f\n", n / (b - a) }'
}

# Alternating: every round runs each row once.
declare -A rate
rows=(mp1_tarvex mp1_cjpeg mp24_tarvex mp24_cjpeg mp24_grey mp24_grey_1thread)
for row in "${rows[@]}"; do : >"$work/r.$row"; done
for ((i = 0; i < runs; i++)); do
  pass set1 tarvex "" >>"$work/r.mp1_tarvex"
  pass set1 cjpeg "" >>"$work/r.mp1_cjpeg"
  pass set24 tarvex "" >>"$work/r.mp24_tarvex"
  pass set24 cjpeg "" >>"$work/r.mp24_cjpeg"
  pass set24 tarvex "" --greyscale >>"$work/r.mp24_grey"
  pass set24 tarvex 1 --greyscale >>"$work/r.mp24_grey_1thread"
done
for row in "${rows[@]}"; do rate[$row]=$(median <"$work/r.$row"); done

echo "medians of $runs alternating runs, xargs -P$jobs, files per second"
printf '500 x 1 MP   tarvex %8.1f   cjpeg %8.1f   tarvex/cjpeg %.2f\n' "${rate[mp1_tarvex]}" "${rate[mp1_cjpeg]}" \
  "$(ratio "${rate[mp1_tarvex]}" "${rate[mp1_cjpeg]}")"
printf '50 x 24 MP   tarvex %8.2f   cjpeg %8.2f   tarvex/cjpeg %.2f\n' "${rate[mp24_tarvex]}" "${rate[mp24_cjpeg]}" \
  "$(ratio "${rate[mp24_tarvex]}" "${rate[mp24_cjpeg]}")"
printf '50 x 24 MP   greyscale %8.2f   with TARVEX_THREADS=1 %8.2f   ratio %.2f\n' "${rate[mp24_grey]}" \
  "${rate[mp24_grey_1thread]}" "$(ratio "${rate[mp24_grey]}" "${rate[mp24_grey_1thread]}")"
