# Shared by the benchmark scripts: sourced, not run.
#   bench_setup PACKAGE-CHECKS...  installs what is missing, makes $work, sets
#                                  $tarvex and a private HOME for the runs
#   make_bitmap SIZE NAME          $work/NAME.bmp, a photo-like 24-bit picture
#   make_set NAME PICTURE COUNT    $work/NAME/, COUNT links of $work/PICTURE.bmp
#   measure COMMAND...             prints "seconds kilobytes" of one run
#   median, ratio A B

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tarvex=${TARVEX:-"$top/build/tarvex"}

bench_setup() {
  local need=()
  # /usr/bin/convert: a stand-in elsewhere on PATH is not ImageMagick.
  [[ -x /usr/bin/convert ]] || need+=(imagemagick)
  [[ -x /usr/bin/time ]] || need+=(time)
  command -v cjpeg >/dev/null || need+=(libjpeg-turbo-progs)
  if ((${#need[@]})); then
    local sudo=""; [[ $(id -u) -eq 0 ]] || sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${need[@]}"
  fi
  [[ -x "$tarvex" ]] || "$top/scripts/setup"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/run"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$work/out"
}

# Smooth areas and detail, so the encoders do real work.
make_bitmap() {
  /usr/bin/convert -size "$1" -seed 7 plasma:fractal -blur 0x1 -type TrueColor "BMP3:$work/$2.bmp"
}

# Links of one picture each: a set costs no disk, every run reads a file.
make_set() {  # name picture count
  mkdir -p "$work/$1"
  for ((i = 0; i < $3; i++)); do ln "$work/$2.bmp" "$work/$1/p$i.bmp"; done
}

# Wall time from the shell's clock in microseconds (time's own is in 10 ms
# steps), peak memory from /usr/bin/time.
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1
  local end=$EPOCHREALTIME
  # (tail: a failing command gets a line of its own from time first)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$work/time")"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > 0) ? a / b : 0 }'; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# Medians of column 1 (wall) and 2 (memory) of a file of measure lines.
wall_of() { cut -d' ' -f1 "$1" | median; }
memory_of() { cut -d' ' -f2 "$1" | median; }

# Seconds per run of COMMAND, from N runs back to back (a single run of a few
# milliseconds is too short for the shell's clock and the fork around it).
#   per_run N COMMAND...
per_run() {
  local n=$1 start i
  shift
  start=$EPOCHREALTIME
  for ((i = 0; i < n; i++)); do "$@" >/dev/null 2>&1; done
  awk -v a="$start" -v b="$EPOCHREALTIME" -v n="$n" 'BEGIN { printf "%.6f\n", (b - a) / n }'
}
