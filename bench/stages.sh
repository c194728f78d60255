#!/usr/bin/env bash
# Each image stage as a ratio to the plain conversion, in one run.
#
# Makes a 24-megapixel (6000x4000) photo-like 24-bit bitmap and times every
# stage at typical settings, each writing a JPEG of quality 95 with 4:4:4
# sampling, on all processors, against the plain conversion (and cjpeg
# -quality 95 -sample 1x1). All runs alternate, RUNS rounds, each stage paired
# with a plain run beside it; prints the median of each stage's wall time, the
# median of its paired ratios to the plain run, its peak memory against two
# full 24-bit pictures (the stages' memory limit), and then a table of each
# stage's median time at TARVEX_THREADS=1, 2, 4 and all processors. Last,
# a folder of 400 photo-like 1 MP bitmaps in tarvex's bulk mode, plain and
# with a 50 % resize, paired (BULK=0 leaves it out).
#
#   bench/stages.sh [RUNS]     (default 7; TARVEX=path picks the binary,
#                               default build/tarvex, built when missing;
#                               STAGES="plain resize50 ..." picks the stages)
set -euo pipefail
source "$(dirname "$0")/common.sh"
runs=${1:-7}
bench_setup

width=6000 height=4000
echo "making bitmaps..." >&2
make_bitmap ${width}x${height} big
/usr/bin/convert -size 400x200 -seed 3 plasma:fractal "PNG24:$work/logo.png"
limit_kb=$((2 * width * height * 3 / 1024))

percent50="--width=50 --width-unit=PERCENT --height=50 --height-unit=PERCENT"
# clang-format off
all_stages=(plain resize50 enlarge rotate90 rotate180 rotate270 rotate30 advanced30 flip-lr flip-tb
            adjust invert greyscale threshold grey-threshold frame text30 picture depth8)
declare -A args=(
  [plain]=""
  [resize50]="$percent50 --resize-algorithm=LANCZOS"
  [enlarge]="--width=7000 --height=4667 --resize-algorithm=LANCZOS"
  [rotate90]="--rotation=90"
  [rotate180]="--rotation=180"
  [rotate270]="--rotation=270"
  [rotate30]="--rotation=30 --rotation-type=SIMPLE"
  [advanced30]="--rotation=30 --rotation-type=ADVANCED"
  [flip-lr]="--flip-horizontal"
  [flip-tb]="--flip-vertical"
  [adjust]="--brightness=10 --contrast=20 --gamma=1.2"
  [invert]="--invert"
  [greyscale]="--greyscale"
  [threshold]="--threshold=128"
  [grey-threshold]="--greyscale --threshold=128"
  [frame]="--fr-solid-left=20 --fr-solid-right=20 --fr-solid-top=20 --fr-solid-bottom=20 --fr-solid-left-color=FF0000"
  [text30]="--wm-text=Velmora --wm-font=Arial --wm-font-size=48 --wm-text-antialiasing --wm-back-opacity=128 --wm-text-rotation=30"
  [picture]="--wm-image=$work/logo.png --wm-image-opacity=128"
  [depth8]="--jpg-bpp=8"
)
# clang-format on
read -r -a stages <<<"${STAGES:-${all_stages[*]}}"
threads=(1 2 4 all)

in="$work/big.bmp"
run() {  # run STAGE THREADS -> one measure line
  local count=$2
  [[ $count == all ]] && count=""
  # shellcheck disable=SC2086
  measure env ${count:+TARVEX_THREADS=$count} "$tarvex" -q -i "$in" -o "$work/out" ${args[$1]}
  [[ -s "$work/out/big.jpg" ]] || { echo "tarvex wrote no output for $1" >&2; exit 1; }
  rm -f "$work/out/big.jpg"
}

for stage in "${stages[@]}"; do for n in "${threads[@]}"; do : >"$work/t.$stage.$n"; done; : >"$work/r.$stage"; done
: >"$work/t.cjpeg"
for ((i = 0; i < runs; i++)); do
  measure cjpeg -quality 95 -sample 1x1 -outfile "$work/out/c.jpg" "$in" >>"$work/t.cjpeg"
  for stage in "${stages[@]}"; do
    # A plain run beside each stage's: the ratio of the pair, not of medians
    # taken at different moments of a busy machine.
    plain=$(run plain all)
    line=$(run "$stage" all)
    echo "$line" >>"$work/t.$stage.all"
    ratio "${line%% *}" "${plain%% *}" >>"$work/r.$stage"
    for n in "${threads[@]}"; do [[ $n == all ]] || run "$stage" "$n" >>"$work/t.$stage.$n"; done
  done
done

plain=$(wall_of "$work/t.plain.all")
cjpeg=$(wall_of "$work/t.cjpeg")
echo "medians of $runs paired runs; ${width}x${height} 24-bit, two pictures = $limit_kb KB, $(nproc) processors"
printf 'cjpeg           wall %7.4f s   plain/cjpeg %.2f\n' "$cjpeg" "$(ratio "$plain" "$cjpeg")"
for stage in "${stages[@]}"; do
  t=$(wall_of "$work/t.$stage.all"); m=$(memory_of "$work/t.$stage.all"); r=$(median <"$work/r.$stage")
  printf '%-15s wall %7.4f s  /plain %5.2f   peak %8d KB (%.2f of two pictures)\n' "$stage" "$t" "$r" "$m" \
    "$(ratio "$m" "$limit_kb")"
done
echo
echo "seconds against TARVEX_THREADS (all = unset)"
printf '%-15s' stage; for n in "${threads[@]}"; do printf ' %8s' "$n"; done; echo
for stage in "${stages[@]}"; do
  printf '%-15s' "$stage"
  for n in "${threads[@]}"; do printf ' %8.4f' "$(wall_of "$work/t.$stage.$n")"; done
  echo
done

[[ ${BULK:-1} == 0 ]] && exit 0
echo
make_bitmap 1000x1000 mp1
mkdir -p "$work/bulk" "$work/bulk-out"
for ((i = 0; i < 400; i++)); do cp "$work/mp1.bmp" "$work/bulk/p$i.bmp"; done
: >"$work/b.plain"; : >"$work/b.resize"; : >"$work/b.ratio"
for ((i = 0; i < runs; i++)); do
  plain=$(measure "$tarvex" -q -i "$work/bulk" -o "$work/bulk-out")
  rm -f "$work/bulk-out"/*
  # shellcheck disable=SC2086
  resized=$(measure "$tarvex" -q -i "$work/bulk" -o "$work/bulk-out" $percent50 --resize-algorithm=LANCZOS)
  rm -f "$work/bulk-out"/*
  echo "$plain" >>"$work/b.plain"; echo "$resized" >>"$work/b.resize"
  ratio "${resized%% *}" "${plain%% *}" >>"$work/b.ratio"
done
printf 'bulk 400 x 1 MP: plain %.4f s, 50%% LANCZOS resize %.4f s, paired ratio %.2f\n' "$(wall_of "$work/b.plain")" \
  "$(wall_of "$work/b.resize")" "$(median <"$work/b.ratio")"
