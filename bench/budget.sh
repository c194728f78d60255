#!/usr/bin/env bash
# The peak memory of many large noise pictures at -j 15 against --max-memory:
# each budget's median peak is printed with its ratio to the budget (within
# 1.10 is kept) and to the peak of one file converted alone in the same run.
#
# Noise codes to the most JPEG bytes, so the coded strips waiting to be
# written are at their largest. The inputs are links to one bitmap.
#
#   bench/budget.sh [RUNS] [FILES] [SIDE]   (defaults 3, 12, 10000: 100 MP;
#                                            TARVEX=path picks the binary,
#                                            MODE=OPTIMIZED|PROGRESSIVE the save)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-3} files=${2:-12} side=${3:-10000}
bench_setup
mode=()
[[ -z "${MODE:-}" ]] || mode=(--jpg-save-as="$MODE")

python3 - "$side" "$work/noise.bmp" <<'EOF'
import os, struct, sys
side, path = int(sys.argv[1]), sys.argv[2]
stride = (side * 3 + 3) & ~3
size = stride * side
with open(path, "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 54 + size, 0, 0, 54))
    f.write(struct.pack("<IiiHHIIiiII", 40, side, side, 1, 24, 0, size, 2835, 2835, 0, 0))
    for _ in range(side):
        f.write(os.urandom(stride))
EOF
mkdir -p "$work/in"
for ((i = 0; i < files; i++)); do ln "$work/noise.bmp" "$work/in/n$i.bmp"; done

: >"$work/t"
for ((i = 0; i < runs; i++)); do measure "$tarvex" -q -i "$work/noise.bmp" -o "$work/out" "${mode[@]}" >>"$work/t"; done
alone=$(memory_of "$work/t")
echo "${side}x$side noise, $files files at -j 15, medians of $runs runs; one file alone: $alone KB"
printf '%-8s %10s %9s %9s\n' budget "peak KB" "x budget" "x alone"
for budget in 600M 900M 2G; do
  : >"$work/t"
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out"
    measure "$tarvex" -q -j 15 --max-memory="$budget" -i "$work/in" -o "$work/out" "${mode[@]}" >>"$work/t"
  done
  peak=$(memory_of "$work/t")
  kb=$(($(numfmt --from=iec "$budget") / 1024))
  printf '%-8s %10d %9.2f %9.2f\n' "$budget" "$peak" "$(ratio "$peak" "$kb")" "$(ratio "$peak" "$alone")"
done
