#!/usr/bin/env bash
# Console conversion against the reference encoders, in one run.
#
# Makes a 24-megapixel (6000x4000) and a 1-megapixel 24-bit bitmap and times
#   tarvex -q -i BIG -o OUT
#   cjpeg -quality 95 -sample 1x1            (libjpeg-turbo, the floor for this job)
#   convert -quality 95 -sampling-factor 1x1 (ImageMagick)
# in alternating order, RUNS times each, and prints the medians of wall time and
# peak memory with tarvex's ratios to each reference.
#
#   bench/console.sh [RUNS]     (default 7; builds build/ first when needed)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
tarvex="$top/build/tarvex"

need=()
command -v cjpeg >/dev/null || need+=(libjpeg-turbo-progs)
# /usr/bin/convert: a stand-in elsewhere on PATH is not ImageMagick.
[[ -x /usr/bin/convert ]] || need+=(imagemagick)
[[ -x /usr/bin/time ]] || need+=(time)
if ((${#need[@]})); then
  sudo=""; [[ $(id -u) -eq 0 ]] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
fi
[[ -x "$tarvex" ]] || "$top/scripts/setup"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/out"

# A photo-like picture: smooth areas and detail, so the encoders do real work.
make_bitmap() {  # size name
  /usr/bin/convert -size "$1" -seed 7 plasma:fractal -blur 0x1 -type TrueColor "BMP3:$work/$2.bmp"
}
echo "making bitmaps..." >&2
make_bitmap 6000x4000 big
make_bitmap 1000x1000 small

# Prints "seconds kilobytes" of one command: wall time from the shell's clock in
# microseconds (time's own is in 10 ms steps), peak memory from /usr/bin/time.
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(cat "$work/time")"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0) ? a / b : 0 }'; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

bench() {  # name
  local name=$1 in="$work/$1.bmp"
  : >"$work/t.tarvex"; : >"$work/t.cjpeg"; : >"$work/t.convert"
  for ((i = 0; i < runs; i++)); do
    measure "$tarvex" -q -i "$in" -o "$work/out" >>"$work/t.tarvex"
    measure cjpeg -quality 95 -sample 1x1 -outfile "$work/out/c.jpg" "$in" >>"$work/t.cjpeg"
    measure /usr/bin/convert "$in" -quality 95 -sampling-factor 1x1 "$work/out/m.jpg" >>"$work/t.convert"
  done
  for tool in tarvex cjpeg convert; do
    wall[$tool]=$(cut -d' ' -f1 "$work/t.$tool" | median)
    mem[$tool]=$(cut -d' ' -f2 "$work/t.$tool" | median)
  done
  printf '%-6s %-8s wall %7.4f s  peak %8d KB\n' "$name" tarvex "${wall[tarvex]}" "${mem[tarvex]}"
  for ref in cjpeg convert; do
    printf '%-6s %-8s wall %7.4f s  peak %8d KB   tarvex/%s: wall %.2f  memory %.2f\n' "$name" "$ref" \
      "${wall[$ref]}" "${mem[$ref]}" "$ref" \
      "$(ratio "${wall[tarvex]}" "${wall[$ref]}")" "$(ratio "${mem[tarvex]}" "${mem[$ref]}")"
  done
}

declare -A wall mem
echo "medians of $runs runs each, alternating"
bench big
bench small
