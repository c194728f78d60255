#!/usr/bin/env bash
# The Preview window, offscreen, through build/tarvex_preview_bench
# (bench/preview_steps.cpp):
#   - ms from a setting change (invert, brightness) to the new after view on
#     a 24 MP input: median of ROUNDS changes once the full-size pass of the
#     last one is done ("settled") and of ROUNDS changes made while that pass
#     runs ("busy"); both must stay at or under 300 ms;
#   - files/s of a bulk run of 1000 x 1 MP in the same process with a Preview
#     window open and idle against none, closed and open in turn, RUNS rounds;
#     the median of the rounds' ratios must be at least 0.97.
#
#   bench/preview.sh [ROUNDS] [RUNS]   (defaults 9 and 5)
set -euo pipefail
source "$(dirname "$0")/common.sh"
rounds=${1:-9}
runs=${2:-5}
bench_setup
driver=${PREVIEW_BENCH:-"$top/build/tarvex_preview_bench"}
[[ -x "$driver" ]] || { echo "build $driver first (cmake --build build)" >&2; exit 2; }
export QT_QPA_PLATFORM=offscreen

echo "making bitmaps..." >&2
make_bitmap 6000x4000 mp24
make_bitmap 1000x1000 mp1
mkdir -p "$work/set"
for ((i = 0; i < 1000; i++)); do ln "$work/mp1.bmp" "$work/set/p$i.bmp"; done

"$driver" change "$work/mp24.bmp" "$rounds" 2>/dev/null >"$work/change"
settled=$(awk '$1 == "settled" { print $2 }' "$work/change" | median)
busy=$(awk '$1 == "busy" { print $2 }' "$work/change" | median)

: >"$work/closed"
: >"$work/open"
for ((r = 0; r < runs; r++)); do
  # Each goes first in every other round: no order favours one.
  order="closed open"
  ((r % 2)) && order="open closed"
  for state in $order; do
    rm -rf "$work/out" && mkdir -p "$work/out"
    "$driver" bulk "$work/set" "$work/out" "$state" 2>/dev/null >>"$work/$state"
  done
done
closed=$(median <"$work/closed")
open=$(median <"$work/open")
# The ratio round by round, then its median: a drift of the machine's speed
# over the rounds moves both of a round alike.
share=$(paste -d' ' "$work/open" "$work/closed" | awk '{ print ($2 > 0) ? $1 / $2 : 0 }' | median)

printf '%-44s %10s\n' "setting change -> after view, 24 MP (ms)" ""
printf '  %-42s %10.1f  (<= 300)\n' "settled, median of $rounds" "$settled"
printf '  %-42s %10.1f  (<= 300)\n' "during the full-size pass, median of $rounds" "$busy"
printf '%-44s %10s\n' "bulk run, 1000 x 1 MP (files/s, median of $runs)" ""
printf '  %-42s %10.2f\n' "no preview" "$closed"
printf '  %-42s %10.2f\n' "preview open and idle" "$open"
printf '  %-42s %10.3f  (>= 0.97)\n' "open / closed, median of the rounds" "$share"
awk -v s="$settled" -v b="$busy" -v r="$share" 'BEGIN { exit !(s <= 300 && b <= 300 && r >= 0.97) }'
