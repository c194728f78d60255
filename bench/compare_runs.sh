#!/usr/bin/env bash
# Runs two builds of tarvex on a table of option sets over the bundled bitmap
# and prints every set whose standard output, standard error, exit status or
# output bytes differ (folders written as DIR). Status 1 when any differs.
#   bench/compare_runs.sh OLD_BINARY NEW_BINARY
# Each binary needs its drawing module beside it, as in a build folder.
set -euo pipefail
old=${1:?old binary}
new=${2:?new binary}
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One option set a line, after "-i IN -o OUT/".
cases=$(cat <<'EOF'
-d
-q
--jpg-quality=0
--jpg-quality=101
--jpg-quality=50 -d
--jpg-quality=4294967396
--jpg-quality=12x
--jpg-chroma=HIGH --jpg-save-as=PROGRESSIVE -d
--jpg-chroma=bogus --jpg-save-as=OPTIMIZED
--bmp-compression=ZIP --png-compression=LZW --tiff-color-model=LAB -d
--rotation=45 --rotation-type=ADVANCED -d
--rotation=0 -d
--rotation=400
--rotation=90 --rotation-type=SIMPLE --rotation-back-color=FF0000
--width=50 --height=40 --width-unit=PERCENT --height-unit=PERCENT -d
--width=50 --keep-aspect-ratio
--width=20 --height=20 --resize-algorithm=nope -d
--brightness=101
--brightness=-100 --contrast=30 --gamma=0.01 --invert -d
--gamma=9.995
--gamma=NaN
--greyscale --threshold=128 -d
--fr-solid-left=5 --fr-solid-top=3 --fr-solid-left-color=FF0000 --fr-solid-opacity=100 -d
--wm-text=Hello --wm-font-size=0
--wm-text=Hi --wm-text-position=TOPLEFT --wm-font-style=BOLDITALIC --wm-font-effect=STRIKETHROUGHT -d
--wm-image=/nonexistent.png
--file-timestamp=CUSTOM --file-timestamp-custom=1600000000 -d
--no-subfolders=1 --flip-horizontal --flip-vertical -d
--jpg-bpp=8 -d
--jpg-bpp=16
-c png
--filename-mask=x_%filename%.%ext% -d
--filename-mask=sub/%filename%.%ext%
EOF
)

# Runs binary $1 with options $2 in a folder of its own; leaves what it saw in $3.
run_one() {
  local binary=$1 options=$2 folder=$3
  rm -rf "$folder"
  mkdir -p "$folder/out" "$folder/home" "$folder/run"
  chmod 700 "$folder/run"
  cp "$top/samples/sample.bmp" "$folder/in.bmp"
  local status=0
  (cd "$folder" && HOME=$folder/home XDG_CONFIG_HOME=$folder/home XDG_RUNTIME_DIR=$folder/run \
     eval "\"$binary\" -i \"$folder/in.bmp\" -o \"$folder/out/\" $options" > stdout 2> stderr) || status=$?
  {
    sed "s#$folder#DIR#g" "$folder/stdout" "$folder/stderr"
    echo "status $status"
    (cd "$folder/out" && find . -type f -print0 | sort -z | xargs -0r md5sum)
  } > "$folder/seen"
}

differ=0
while IFS= read -r options; do
  run_one "$old" "$options" "$work/old"
  run_one "$new" "$options" "$work/new"
  if ! diff -q "$work/old/seen" "$work/new/seen" > /dev/null; then
    differ=1
    echo "differs: $options"
    diff "$work/old/seen" "$work/new/seen" | head -10 || true
  fi
done <<< "$cases"
((differ == 0)) && echo "every option set gives the same lines, status and bytes"
exit $differ
