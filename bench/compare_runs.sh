#!/usr/bin/env bash
# Runs two builds of tarvex over one table of option sets and bitmaps and
# compares what each printed (stdout, stderr, exit status) and what it wrote
# (the bytes of every output file). For changes that must not change
# behaviour: any difference is listed and the script ends with status 1.
#   bench/compare_runs.sh OLD-TARVEX NEW-TARVEX
# Both runs of a case happen in the same sandbox folder, so paths in messages
# are the same; date variables in masks are left out of the table.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
old=$(realpath "${1:?usage: compare_runs.sh OLD-TARVEX NEW-TARVEX}")
new=$(realpath "${2:?usage: compare_runs.sh OLD-TARVEX NEW-TARVEX}")
sandbox=${TMPDIR:-/tmp}/tarvex-compare
results=$(mktemp -d)
trap 'rm -rf "$results" "$sandbox"' EXIT

# The bitmaps: the bundled sample, one of each storage kind, a text file
# and a cut-short bitmap under bitmap names.
make_bitmaps() {
  mkdir -p "$1"
  cp "$top/samples/sample.bmp" "$1/sample.bmp"
  python3 "$top/bench/make-bitmaps.py" "$1"
  echo "not a bitmap" >"$1/text.bmp"
  head -c 300 "$top/samples/sample.bmp" >"$1/short.bmp"
}

# clang-format off
cases=(
  ""
  "-q"
  "-d"
  "--jpg-quality=50 --jpg-chroma=HIGH"
  "--jpg-quality=100 --jpg-chroma=NONE --jpg-save-as=PROGRESSIVE"
  "--jpg-save-as=OPTIMIZED --jpg-bpp=8"
  "--rotation=90"
  "--rotation=33 --rotation-type=ADVANCED --rotation-back-color=FF0000"
  "--width=50 --height=50 --width-unit=PERCENT --height-unit=PERCENT"
  "--width=300 --height=200 --keep-aspect-ratio --resize-algorithm=LANCZOS"
  "--width=10 --height=10 --resize-type=LARGEIMAGES"
  "--flip-horizontal --flip-vertical"
  "--brightness=20 --contrast=-30 --gamma=1.8 --invert"
  "--greyscale"
  "--threshold=128"
  "--fr-solid-left=5 --fr-solid-top=9 --fr-solid-left-color=00FF00 --fr-solid-opacity=60"
  "--wm-text=Hello --wm-font=DejaVu\\ Sans --wm-font-size=12 --wm-text-position=BOTTOMRIGHT"
  "--wm-text=Turned --wm-font=DejaVu\\ Sans --wm-font-size=9 --wm-text-rotation=30 --wm-text-opacity=50"
  "--wm-image=\$sandbox/in/bgra32.bmp --wm-image-opacity=128 --wm-image-rotation=45"
  "--filename-mask=%filename[u]%-%width%x%height%-%bpp%.%ext[u]%"
  "--filename-mask=../x.%ext%"
  "--jpg-quality=0"
  "--brightness=200"
  "--gamma=10"
  "--width=5"
  "--no-such-option=1"
  "-c bmp"
  "--jpg-quality=0"
  "--jpg-quality=101"
  "--jpg-quality=50 -d"
  "--jpg-quality=4294967396"
  "--jpg-quality=12x"
  "--jpg-chroma=HIGH --jpg-save-as=PROGRESSIVE -d"
  "--jpg-chroma=bogus --jpg-save-as=OPTIMIZED"
  "--bmp-compression=ZIP --png-compression=LZW --tiff-color-model=LAB -d"
  "--rotation=45 --rotation-type=ADVANCED -d"
  "--rotation=0 -d"
  "--rotation=400"
  "--rotation=90 --rotation-type=SIMPLE --rotation-back-color=FF0000"
  "--width=50 --height=40 --width-unit=PERCENT --height-unit=PERCENT -d"
  "--width=50 --keep-aspect-ratio"
  "--width=20 --height=20 --resize-algorithm=nope -d"
  "--brightness=101"
  "--brightness=-100 --contrast=30 --gamma=0.01 --invert -d"
  "--gamma=9.995"
  "--gamma=NaN"
  "--greyscale --threshold=128 -d"
  "--greyscale --jpg-bpp=8"
  "--threshold=90 --jpg-bpp=8"
  "--greyscale --fr-solid-left=4 --fr-solid-left-color=FF0000"
  "--threshold=200 --wm-text=Hi --wm-font=DejaVu\\ Sans --wm-font-size=9"
  "--width=170 --height=130 --width-unit=PERCENT --height-unit=PERCENT --resize-algorithm=LANCZOS"
  "--width=31 --height=77 --resize-algorithm=BOX"
  "--width=333 --height=21 --resize-algorithm=BSPLINE"
  "--width=45 --height=300 --resize-algorithm=CATMULLROM"
  "--width=90 --height=60 --resize-algorithm=BILINEAR --keep-aspect-ratio"
  "--rotation=200 --rotation-type=ADVANCED"
  "--fr-solid-left=5 --fr-solid-top=3 --fr-solid-left-color=FF0000 --fr-solid-opacity=100 -d"
  "--wm-text=Hello --wm-font-size=0"
  "--wm-text=Hi --wm-text-position=TOPLEFT --wm-font-style=BOLDITALIC --wm-font-effect=STRIKETHROUGHT -d"
  "--wm-image=/nonexistent.png"
  "--file-timestamp=CUSTOM --file-timestamp-custom=1600000000 -d"
  "--no-subfolders=1 --flip-horizontal --flip-vertical -d"
  "--jpg-bpp=8 -d"
  "--jpg-bpp=16"
  "--filename-mask=x_%filename%.%ext% -d"
  "--filename-mask=sub/%filename%.%ext%"
)
# clang-format on

# One case with one binary: its printed lines, status and output bytes.
run_case() {
  local binary=$1 input=$2 options=$3 record=$4
  rm -rf "$sandbox"
  mkdir -p "$sandbox/out" "$sandbox/home/config" "$sandbox/home/run"
  cp -r "$results/bitmaps" "$sandbox/in"
  (
    cd "$sandbox" || exit 1
    export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/home/config" XDG_RUNTIME_DIR="$sandbox/home/run"
    eval "set -- $options"
    "$binary" -i "in/$input" -o "$sandbox/out" "$@" </dev/null >"$record.stdout" 2>"$record.stderr"
    echo "status $?" >"$record.status"
  )
  (cd "$sandbox/out" && find . -type f -print0 | sort -z | xargs -0r sha256sum) >"$record.files"
}

make_bitmaps "$results/bitmaps"
differences=0
count=0
for input in $(cd "$results/bitmaps" && ls); do
  for options in "${cases[@]}"; do
    count=$((count + 1))
    run_case "$old" "$input" "$options" "$results/old"
    run_case "$new" "$input" "$options" "$results/new"
    for part in stdout stderr status files; do
      if ! cmp -s "$results/old.$part" "$results/new.$part"; then
        differences=$((differences + 1))
        echo "differs: $input [$options] $part"
        diff "$results/old.$part" "$results/new.$part" | head -n 6 | sed 's/^/    /'
      fi
    done
  done
done
echo "$count cases, $differences differences"
((differences == 0))
