#!/usr/bin/env bash
# Many files in one run: tarvex's own bulk mode (tarvex -i DIR -o OUT) against
# cjpeg and against tarvex itself, both started once per file by
#   find DIR -name '*.bmp' -print0 | xargs -0 -P"$(nproc)" ...
# All at q95 with 4:4:4 chroma (cjpeg -quality 95 -sample 1x1), side by side
# in one run: every round runs each row once, and the medians of RUNS rounds
# are printed.
#
#   500 x 1 MP          files/s, and the peak memory
#   10 000 x 64x64      files/s
#   50 x 24 MP          files/s
#   30 x 100 MP         bulk mode only: peak memory with --max-memory=2G, and
#                       its outputs compared with those of -j 1
#   -j 1, 2, 4, 8, all  bulk mode only: files/s of the 500 x 1 MP set
#
# The bulk rows need a tarvex whose -i takes a folder; with one that does
# not, they are left out and said to be.
#
#   bench/bulk.sh [RUNS]     (default 5; TARVEX=path picks the binary)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-5}
bench_setup
jobs=$(nproc)
quality=(--jpg-quality=95 --jpg-chroma=NONE)

echo "making bitmaps..." >&2
make_bitmap 1000x1000 mp1
make_bitmap 64x64 tiny
make_bitmap 6000x4000 mp24
make_set set1 mp1 500
make_set small tiny 10000
make_set set24 mp24 50

# NUMBER as four little-endian bytes.
le32() {
  printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}
# COUNT bytes of FILE from OFFSET on.
bytes_at() { dd if="$1" bs=1 skip="$2" count="$3" status=none; }

# A 24-bit bitmap of WIDTH x 4*ROWS pixels, its rows those of a WIDTH x ROWS
# plasma four times over: a plasma of 100 MP at once would go through
# ImageMagick's disk cache and take many minutes. WIDTH*3 must be a multiple
# of 4 (no row padding).
#   tall_bitmap WIDTH ROWS NAME
tall_bitmap() {
  local width=$1 rows=$2 name=$3 part="$work/$3.part.bmp"
  make_bitmap "${width}x${rows}" "$3.part"
  local pixels=$((width * 3 * rows * 4))
  {
    head -c 2 "$part"
    le32 $((54 + pixels))
    bytes_at "$part" 6 16     # reserved, offset, header size, width
    le32 $((rows * 4))
    bytes_at "$part" 26 8     # planes, depth, compression
    le32 "$pixels"
    bytes_at "$part" 38 16    # resolution, colours
    for _ in 1 2 3 4; do tail -c +55 "$part"; done
  } >"$work/$name.bmp"
  rm "$part"
}

# Whether this tarvex converts a folder in one run.
has_bulk_mode() {
  mkdir -p "$work/probe/in" "$work/probe/out"
  ln "$work/tiny.bmp" "$work/probe/in/a.bmp"
  ln "$work/tiny.bmp" "$work/probe/in/b.bmp"
  "$tarvex" -q -i "$work/probe/in" -o "$work/probe/out" >/dev/null 2>&1 &&
    [[ -f $work/probe/out/a.jpg && -f $work/probe/out/b.jpg ]]
}
bulk=0
has_bulk_mode && bulk=1

# One timed pass: prints "files/s peak-KB". TOOL is cjpeg, xargs (tarvex per
# file) or bulk (one tarvex); ARGS go to the bulk run. The peak is that of
# the largest single process.
pass() {  # set tool args...
  local set=$1 tool=$2 count start end
  shift 2
  rm -rf "$work/out"; mkdir -p "$work/out"
  count=$(find "$work/$set" -name '*.bmp' | wc -l)
  start=$EPOCHREALTIME
  case $tool in
    cjpeg)
      /usr/bin/time -f %M -o "$work/peak" sh -c 'cd "$1" && find . -name "*.bmp" -printf "%f\0" |
        xargs -0 -P"$2" -I{} cjpeg -quality 95 -sample 1x1 -outfile "$3/{}.jpg" {}' _ "$work/$set" "$jobs" "$work/out" ;;
    xargs)
      /usr/bin/time -f %M -o "$work/peak" sh -c 'find "$1" -name "*.bmp" -print0 |
        xargs -0 -P"$2" -I{} "$3" -q -i {} -o "$4" --jpg-quality=95 --jpg-chroma=NONE' _ \
        "$work/$set" "$jobs" "$tarvex" "$work/out" ;;
    bulk)
      /usr/bin/time -f %M -o "$work/peak" "$tarvex" -q -i "$work/$set" -o "$work/out" "${quality[@]}" "$@" ;;
  esac
  end=$EPOCHREALTIME
  local wrote
  wrote=$(find "$work/out" -name '*.jpg' | wc -l)
  [[ $wrote -eq $count ]] || { echo "$tool wrote $wrote of $count files" >&2; exit 1; }
  echo "$(awk -v a="$start" -v b="$end" -v n="$count" 'BEGIN { printf "%.3f", n / (b - a) }') $(tail -n 1 "$work/peak")"
}

tools=(cjpeg xargs)
((bulk)) && tools+=(bulk)
sets=(set1 small set24)
for set in "${sets[@]}"; do for tool in "${tools[@]}"; do : >"$work/r.$set.$tool"; done; done
for ((i = 0; i < runs; i++)); do
  for set in "${sets[@]}"; do
    for tool in "${tools[@]}"; do pass "$set" "$tool" >>"$work/r.$set.$tool"; done
  done
done

declare -A rate peak
for set in "${sets[@]}"; do
  for tool in "${tools[@]}"; do
    rate[$set.$tool]=$(wall_of "$work/r.$set.$tool")
    peak[$set.$tool]=$(memory_of "$work/r.$set.$tool")
  done
done

label() { case $1 in set1) echo "500 x 1 MP";; small) echo "10000 x 64x64";; set24) echo "50 x 24 MP";; esac; }
echo "medians of $runs alternating rounds on $jobs processors, files per second (peak KB of the largest process)"
for set in "${sets[@]}"; do
  line=$(printf '%-14s cjpeg %8.1f (%6d)   tarvex/xargs %8.1f (%6d)' "$(label "$set")" \
    "${rate[$set.cjpeg]}" "${peak[$set.cjpeg]}" "${rate[$set.xargs]}" "${peak[$set.xargs]}")
  if ((bulk)); then
    line+=$(printf '   tarvex -i DIR %8.1f (%7d)   bulk/cjpeg %.2f  bulk/xargs %.2f' "${rate[$set.bulk]}" \
      "${peak[$set.bulk]}" "$(ratio "${rate[$set.bulk]}" "${rate[$set.cjpeg]}")" \
      "$(ratio "${rate[$set.bulk]}" "${rate[$set.xargs]}")")
  else
    line+=$(printf '   xargs/cjpeg %.2f' "$(ratio "${rate[$set.xargs]}" "${rate[$set.cjpeg]}")")
  fi
  echo "$line"
done

if ((!bulk)); then
  echo "tarvex -i DIR: this tarvex does not convert a folder in one run; the bulk rows are left out"
  exit 0
fi

echo "500 x 1 MP by -j (median of $runs, files per second):"
for j in 1 2 4 8 "$jobs"; do
  : >"$work/j"
  for ((i = 0; i < runs; i++)); do pass set1 bulk -j "$j" >>"$work/j"; done
  printf '  -j %-3s %8.1f\n' "$j" "$(wall_of "$work/j")"
done

echo "making 100 MP bitmaps..." >&2
tall_bitmap 10000 2500 mp100
make_set set100 mp100 30
pass set100 bulk -j 1 >/dev/null
mv "$work/out" "$work/out-j1"
result=$(pass set100 bulk --max-memory=2G)
same=yes
for f in "$work/out-j1"/*.jpg; do cmp -s "$f" "$work/out/${f##*/}" || same=no; done
printf '30 x 100 MP, --max-memory=2G: %.2f files/s, peak %d KB, outputs equal to -j 1: %s\n' \
  "${result% *}" "${result#* }" "$same"
