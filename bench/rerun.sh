#!/usr/bin/env bash
# A rerun that replaces every output against a first run into an empty
# folder, side by side in one run (farm-bench --vs: the two in turn, the
# ratio taken pair by pair, medians printed):
#
#   4000 x 64x64     rerun / first run, and --fsync rerun / first run
#   400 x 1 MP       the same
#
# The first run of each pair writes into a new empty folder; the rerun
# writes over the outputs of an earlier first run. Target for the plain
# rerun: at most 1.15 x the first run. In the --fsync rows only the rerun
# has --fsync, so they show what durable saves cost.
#
#   bench/rerun.sh [RUNS]     (default 7; TARVEX=path picks the binary)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-7}
bench_setup

echo "making bitmaps..." >&2
make_bitmap 64x64 tiny
make_bitmap 1000x1000 mp1
make_set small tiny 4000
make_set set1 mp1 400

# The median of farm-bench's pairwise wall-time ratios, with its spread.
ratio_of() { grep 'A/B wall' | awk '{print $4 " x (median wall; min " $3 ", max " $5 ")"}'; }

# Each rerun goes over the outputs of the first run before it, so every
# rerun meets outputs written once, as a user's rerun does: a folder rerun
# again and again would meet its own just-freed files each time (ext4 without
# a journal then searches past them for every new file).
#   first: a run into a new folder, named on the queue afterwards
#   rerun: a run over the oldest folder of the queue, taken off it
queue="$work/queue"
cat >"$work/first.sh" <<'END'
d=$(mktemp -d -p "$WORK/runs") && "$TARVEX" -q -i "$WORK/$SET" -o "$d" && echo "$d" >>"$WORK/queue"
END
cat >"$work/rerun.sh" <<'END'
d=$(head -n 1 "$WORK/queue") && sed -i 1d "$WORK/queue" && exec "$TARVEX" -q $EXTRA -i "$WORK/$SET" -o "$d"
END
export WORK="$work" TARVEX="$tarvex"

for set in small set1; do
  for extra in "" "--fsync"; do
    mkdir -p "$work/runs"
    : >"$queue"
    SET=$set sh "$work/first.sh"  # the folder of the first rerun
    report=$(SET=$set EXTRA=$extra farm-bench -n "$runs" --timeout 1800 --vs "sh $work/first.sh" -- sh "$work/rerun.sh")
    printf '%-6s rerun %-8s / first run: %s\n' "$set" "${extra:-plain}" "$(ratio_of <<<"$report")"
    [[ -n ${VERBOSE:-} ]] && printf '%s\n' "$report"
    rm -rf "$work/runs"
  done
done
