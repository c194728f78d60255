#!/usr/bin/env bash
# Runs two builds of the program over one table of option sets and bitmaps
# and compares what users meet: standard output, standard error, exit status
# and every byte written. Usage: bench/same-output.sh OLD_BINARY NEW_BINARY
# Prints one line a case that differs; exits 1 when any does.
set -uo pipefail
old=$(realpath "${1:?old binary}") new=$(realpath "${2:?new binary}")
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The bitmaps: the bundled sample and one of each common kind.
mkdir -p "$work/in"
cp "$top/samples/sample.bmp" "$work/in/photo.bmp"
python3 "$top/bench/make-bitmaps.py" "$work/in"
printf 'BM broken' > "$work/in/broken.bmp"
printf 'a.bmp\n' > "$work/in/list.txt"

cases=(
  "-i IN/photo.bmp"
  "-i IN/photo.bmp -d"
  "-i IN/photo.bmp -q"
  "-i IN/p1.bmp --jpg-quality=40"
  "-i IN/p4.bmp --greyscale --invert"
  "-i IN/g8.bmp -d"
  "-i IN/c8.bmp -d --width=50 --height=20"
  "-i IN/t16.bmp --jpg-chroma=MEDIUM --jpg-save-as=PROGRESSIVE"
  "-i IN/t24.bmp --rotation=30 --jpg-save-as=OPTIMIZED"
  "-i IN/t32.bmp --flip-horizontal --brightness=30 --contrast=-20 --gamma=1.5"
  "-i IN/r8.bmp --jpg-bpp=8 -d"
  "-i IN/t24.bmp --jpg-bpp=16"
  "-i IN/photo.bmp -c png"
  "-i IN/photo.bmp --filename-mask=%n%-%width%x%height%-%bpp%.%ext%"
  "-i IN/photo.bmp --width=0 --height=10"
  "-i IN/broken.bmp"
  "-i IN/broken.bmp -d"
  "-i IN/list.txt"
  "-i IN/missing.bmp"
  "-i IN/photo.bmp -c nope"
  "-i IN/photo.bmp --jpg-quality=101"
  "-i IN/photo.bmp --wm-image=IN/missing.bmp --do-watermark=2"
)

run() {  # run BINARY NAME ARGS...: the outputs land in $work/NAME
  local binary=$1 name=$2
  shift 2
  local dir=$work/$name
  mkdir -p "$dir/out" "$dir/home"
  (cd "$dir" && HOME=$dir/home XDG_CONFIG_HOME=$dir/home/config XDG_RUNTIME_DIR=$dir/home \
    "$binary" "$@" -o "$dir/out" >"$dir/stdout" 2>"$dir/stderr"; echo $? >"$dir/status")
  sed -i "s|$dir|DIR|g; s|$work/in|IN|g" "$dir/stdout" "$dir/stderr"
}

failed=0
for i in "${!cases[@]}"; do
  read -r -a args <<<"${cases[$i]//IN/$work/in}"
  run "$old" "old$i" "${args[@]}"
  run "$new" "new$i" "${args[@]}"
  for part in stdout stderr status; do
    cmp -s "$work/old$i/$part" "$work/new$i/$part" || { echo "differs: ${cases[$i]}: $part"; failed=1; }
  done
  diff -r -q "$work/old$i/out" "$work/new$i/out" >/dev/null || { echo "differs: ${cases[$i]}: output files"; failed=1; }
done
((failed)) || echo "same: ${#cases[@]} cases"
exit $failed
