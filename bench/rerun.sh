#!/usr/bin/env bash
# A rerun that replaces every output against a first run into an empty
# folder, side by side in one run (farm-bench --vs: the two in turn, the
# ratio taken pair by pair, medians printed):
#
#   4000 x 64x64     rerun / first run, and --fsync rerun / first run
#   400 x 1 MP       the same
#
# The first run of each pair writes into a new empty folder; the rerun
# writes over the outputs of a run made before the timing. Target for the
# plain rerun: at most 1.15 x the first run.
#
#   bench/rerun.sh [RUNS]     (default 7; TARVEX=path picks the binary)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-7}
bench_setup

echo "making bitmaps..." >&2
make_bitmap 64x64 tiny
make_bitmap 1000x1000 mp1
# Links of one picture each: a set costs no disk, every run reads a file.
make_set() {  # name picture count
  mkdir -p "$work/$1"
  for ((i = 0; i < $3; i++)); do ln "$work/$2.bmp" "$work/$1/p$i.bmp"; done
}
make_set small tiny 4000
make_set set1 mp1 400

# The median of farm-bench's pairwise wall-time ratios, with its spread.
ratio_of() { grep 'A/B wall' | awk '{print $4 " x (median wall; min " $3 ", max " $5 ")"}'; }

for set in small set1; do
  "$tarvex" -q -i "$work/$set" -o "$work/again-$set" >/dev/null
  first="sh -c 'exec \"$tarvex\" -q -i \"$work/$set\" -o \"\$(mktemp -d -p \"$work\")\"'"
  for extra in "" "--fsync"; do
    report=$(farm-bench -n "$runs" --timeout 1800 --vs "$first" -- \
      "$tarvex" -q $extra -i "$work/$set" -o "$work/again-$set")
    printf '%-6s rerun %-8s / first run: %s\n' "$set" "${extra:-plain}" "$(ratio_of <<<"$report")"
    [[ -n ${VERBOSE:-} ]] && printf '%s\n' "$report"
  done
  # Each first run left a folder of outputs; the next set needs the disk.
  find "$work" -mindepth 1 -maxdepth 1 -name 'tmp.*' -type d -exec rm -rf {} +
done
