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

# The bitmaps: the bundled sample and a few storage kinds made from it.
make_bitmaps() {
  mkdir -p "$1"
  cp "$top/samples/sample.bmp" "$1/sample.bmp"
  python3 - "$1" <<'EOF'
import struct, sys, os
folder = sys.argv[1]
def bmp(name, w, h, bpp, rows, palette=b"", compression=0, masks=b""):
    header_size = 40
    data = b"".join(rows)
    offset = 14 + header_size + len(masks) + len(palette)
    info = struct.pack("<IiiHHIIiiII", header_size, w, h, 1, bpp, compression, len(data), 2835, 2835,
                       len(palette) // 4, 0)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + masks + palette + data)
def pad(row):
    return row + b"\0" * (-len(row) % 4)
w, h = 37, 23
px = lambda x, y: ((x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256)
bmp("grey8.bmp", w, h, 8, [pad(bytes((x * 7 + y * 3) % 256 for x in range(w))) for y in range(h)],
    b"".join(bytes((i, i, i, 0)) for i in range(256)))
bmp("mono1.bmp", w, h, 1, [pad(bytes(int("".join("1" if (x + y) % 3 else "0" for x in range(b, b + 8)).ljust(8, "0"), 2)
                                   for b in range(0, w, 8))) for y in range(h)], b"\0\0\0\0\xff\xff\xff\0")
bmp("bgra32.bmp", w, h, 32, [b"".join(bytes(px(x, y)) + b"\xff" for x in range(w)) for y in range(h)])
bmp("rgb16.bmp", w, h, 16, [pad(b"".join(struct.pack("<H", ((x % 32) << 11) | ((y * 2 % 64) << 5) | ((x + y) % 32))
                                         for x in range(w))) for y in range(h)],
    compression=3, masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F))
with open(os.path.join(folder, "text.bmp"), "w") as f:
    f.write("not a bitmap\n")
EOF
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
for input in sample.bmp grey8.bmp mono1.bmp bgra32.bmp rgb16.bmp text.bmp; do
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
