#!/usr/bin/env bash
# A run of very many files: how much memory the plan takes and how soon the
# first output comes, for this build against a reference build in the same
# run. The files are hard links of a few tiny bitmaps (a file system allows
# about 65 000 links to one file), a thousand to a folder.
#
#   DRY files with --dry-run     peak RSS and seconds
#   RUN files converted          peak RSS, seconds, files/s, and the seconds
#                                until the first output is there
#
#   bench/million.sh [DRY [RUN]]   (defaults 1000000 and 200000)
#   REF=path/to/old/tarvex picks the reference (none: this build alone);
#   TARVEX=path picks this build.
set -euo pipefail
source "$(dirname "$0")/common.sh"
dry=${1:-1000000}
runs=${2:-200000}
bench_setup

echo "making $dry links..." >&2
for i in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17; do
  /usr/bin/convert -size "$((8 + i))x8" "xc:rgb($((i * 13)),90,160)" -type TrueColor "BMP3:$work/tiny$i.bmp"
done
python3 - "$work" "$dry" <<'EOF'
import os, sys
work, count = sys.argv[1], int(sys.argv[2])
for n in range(count):
    folder = f"{work}/in/d{n // 1000:04d}"
    if n % 1000 == 0:
        os.makedirs(folder)
    os.link(f"{work}/tiny{n // 60000}.bmp", f"{folder}/p{n % 1000:03d}.bmp")
EOF
# The converted set: the first RUN/1000 folders of the same tree, named each
# (several folders named go each into a folder of its own name).
part=()
for ((f = 0; f < (runs + 999) / 1000; f++)); do part+=("$work/in/$(printf 'd%04d' "$f")"); done

dry_row() {  # binary
  measure "$1" -i "$work/in" -o "$work/out" --dry-run --json
}

# Seconds from the start until the first output exists, then the whole run.
run_row() {  # binary
  rm -rf "$work/out" && mkdir -p "$work/out"
  local first="$work/out/d0000/p000.jpg" start=$EPOCHREALTIME seen=""
  /usr/bin/time -f "%M" -o "$work/time" "$1" -i "${part[@]}" -o "$work/out" >/dev/null 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if [[ -z $seen && -e $first ]]; then seen=$EPOCHREALTIME; fi
    [[ -n $seen ]] && break
  done
  wait "$pid" || true
  local end=$EPOCHREALTIME
  [[ -n $seen ]] || seen=$end
  awk -v a="$start" -v f="$seen" -v b="$end" -v n="$runs" -v m="$(tail -n 1 "$work/time")" \
    'BEGIN { printf "%.2f s, %.0f files/s, first output after %.3f s, peak %.0f MB\n", b - a, n / (b - a), f - a, m / 1024 }'
}

report() {  # name binary
  local line
  line=$(dry_row "$2")
  printf '%-10s dry run of %d: %.2f s, peak %.0f MB\n' "$1" "$dry" "${line% *}" "$(( ${line#* } / 1024 ))"
  printf '%-10s %d converted: %s\n' "$1" "$runs" "$(run_row "$2")"
}

report "this" "$tarvex"
if [[ -n ${REF:-} ]]; then report "reference" "$REF"; fi
