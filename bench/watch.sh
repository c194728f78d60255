#!/usr/bin/env bash
# --watch: the time from a file's closing to its JPEG, against a run of one
# file started for it (what a watch saves is the start-up and the listing).
# A 1 MP bitmap is copied into the watched folder ROUNDS times; each time the
# clock runs from the end of the copy until the output is there.
#
#   bench/watch.sh [ROUNDS]     (default 100; TARVEX=path picks the binary)
set -euo pipefail
source "$(dirname "$0")/common.sh"
rounds=${1:-100}
bench_setup
make_bitmap 1000x1000 mp1
mkdir -p "$work/in" "$work/one"

"$tarvex" -q -i "$work/in" -o "$work/out" --watch --progress=never &
watcher=$!
trap 'kill "$watcher" 2>/dev/null; rm -rf "$work"' EXIT
# Ready once a first file goes through.
cp "$work/mp1.bmp" "$work/in/ready.bmp"
until [[ -e $work/out/ready.jpg ]]; do sleep 0.01; done

: >"$work/watch.txt"
for ((i = 0; i < rounds; i++)); do
  cp "$work/mp1.bmp" "$work/in/f$i.bmp"
  start=$EPOCHREALTIME
  until [[ -e $work/out/f$i.jpg ]]; do :; done
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }' >>"$work/watch.txt"
done
kill -TERM "$watcher"
wait "$watcher" || { echo "the watch ended with status $?" >&2; exit 1; }

: >"$work/single.txt"
for ((i = 0; i < rounds; i++)); do per_run 1 "$tarvex" -q -i "$work/mp1.bmp" -o "$work/one" >>"$work/single.txt"; done

watch_ms=$(median <"$work/watch.txt" | awk '{ printf "%.1f", $1 * 1000 }')
single_ms=$(median <"$work/single.txt" | awk '{ printf "%.1f", $1 * 1000 }')
echo "1 MP, median of $rounds: closing to JPEG under --watch ${watch_ms} ms; a run of one file ${single_ms} ms" \
  "(ratio $(ratio "$watch_ms" "$single_ms"))"
