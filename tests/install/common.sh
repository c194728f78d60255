# Shared by the shell tests: strict mode, a sandbox with its own HOME and XDG
# folders (removed at exit), a small tree of bitmaps, and checks.
set -euo pipefail

build=${TARVEX_BUILD_DIR:?}
source_dir=${TARVEX_SOURCE_DIR:?}
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/tarvex-test.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
export HOME=$sandbox/home XDG_CONFIG_HOME=$sandbox/home/.config XDG_RUNTIME_DIR=$sandbox/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }
need() { for tool; do command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"; done; }

# Runs a command with folders replaced by empty ones (a private mount
# namespace), or as it is where namespaces are refused:
#   with_hidden FOLDER... -- COMMAND [ARG...]
with_hidden() {
  local folders=()
  while [[ $1 != -- ]]; do folders+=("$1"); shift; done
  shift
  if unshare -rm true 2>/dev/null; then
    unshare -rm bash -c 'n=$1; shift; while ((n-- > 0)); do mount -t tmpfs none "$1" || exit 1; shift; done
      exec "$@"' hide "${#folders[@]}" "${folders[@]}" "$@"
  else
    echo "note: cannot hide ${folders[*]} here (no user namespaces)" >&2
    "$@"
  fi
}

# True when $1 is a JPEG file (it begins with the SOI marker and a segment).
is_jpeg() { [[ -s $1 && $(head -c 3 "$1" | od -An -tx1 | tr -d ' \n') == ffd8ff ]]; }

# A tree of bitmaps under $1 with nested folders and names with blanks; prints
# the relative names of the bitmaps without their extension, one a line.
make_tree() {
  local root=$1 name
  for name in "top" "a b/c d" "x/y/z" "x/y/deep er/last"; do
    mkdir -p "$root/$(dirname "$name")"
    cp "$source_dir/samples/sample.bmp" "$root/$name.bmp"
    echo "$name"
  done
}

# A bitmap that cannot be read: a valid header cut off before its pixels.
make_damaged() { head -c 100 "$source_dir/samples/sample.bmp" > "$1"; }

# Every name of $2 (one a line) has a JPEG under $1 with the same relative name.
expect_mirrored() {
  local root=$1 name
  while IFS= read -r name; do
    is_jpeg "$root/$name.jpg" || fail "no JPEG $root/$name.jpg"
  done <<< "$2"
}

# The shell block of README.md that follows the line "<!-- test: $1 -->".
readme_block() {
  awk -v tag="<!-- test: $1 -->" '
    $0 == tag { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$source_dir/README.md"
}
