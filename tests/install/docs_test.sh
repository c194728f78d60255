# Runs every command example of one document, exactly as written there, in a
# home folder that holds the files the examples name: each must end with
# status 0, print nothing on standard error and no "Error:" or "failed:" on
# standard output, and write at least one JPEG.
#   docs_test.sh manual | manpage | help
source "$(dirname "$0")/common.sh"
document=${1:?which document}

# tarvex on PATH as the documents assume.
mkdir -p "$sandbox/bin"
ln -s "$build/tarvex" "$sandbox/bin/tarvex"
export PATH=$sandbox/bin:$PATH

# The manual's <pre> blocks marked "<!-- test: NAME -->" (commands) or
# "<!-- file: NAME -->" (a file the commands use), entities decoded.
manual_blocks() {
  awk -v kind="$1" '
    $0 ~ "^<!-- " kind ": " { found = 1; next }
    found && /^<pre>/ { inside = 1; next }
    inside && /^<\/pre>/ { exit }
    inside { gsub(/&lt;/, "<"); gsub(/&gt;/, ">"); gsub(/&amp;/, "\\&"); print }' "$source_dir/doc/manual.html"
}

# The manual's files, written where its commands look for them.
write_manual_files() {
  local name
  for name in $(sed -n 's/^<!-- file: \(.*\) -->$/\1/p' "$source_dir/doc/manual.html"); do
    awk -v tag="<!-- file: $name -->" '
      $0 == tag { found = 1; next }
      found && /^<pre>/ { inside = 1; next }
      inside && /^<\/pre>/ { exit }
      inside { print }' "$source_dir/doc/manual.html" > "$HOME/$name"
  done
}

# The .nf/.fi blocks of the built man page's EXAMPLES section, roff escapes decoded.
manpage_blocks() {
  awk '
    /^\.SH/ { examples = ($0 ~ /EXAMPLES/); next }
    examples && /^\.nf/ { inside = 1; next }
    examples && /^\.fi/ { inside = 0; print ""; next }
    inside { print }' "$build/doc/tarvex.1" |
    sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g'
}

# The example lines of --help; their folder /tmp is the sandbox's own.
help_blocks() {
  mkdir -p "$sandbox/tmp/converted"
  cp "$source_dir/samples/sample.bmp" "$sandbox/tmp/example.bmp"
  "$build/tarvex" --help | sed -n 's/^  \(tarvex .*\)/\1\n/p' | sed "s#/tmp/#$sandbox/tmp/#g"
}

# Splits the examples into scripts, one per paragraph (examples are apart by
# blank lines), written to $sandbox/examples/1, 2, ...
split_examples() {
  mkdir -p "$sandbox/examples"
  awk -v folder="$sandbox/examples" 'BEGIN { RS = "" } { n++; print > (folder "/" n) }'
}

# The files the examples name.
mkdir -p "$sandbox/tmp"
for name in photo shot example; do cp "$source_dir/samples/sample.bmp" "$HOME/$name.bmp"; done
mkdir -p "$HOME/scans" "$HOME/converted"
cp "$source_dir/samples/sample.bmp" "$HOME/scans/page01.bmp"
make_tree "$HOME/photos" > /dev/null

case $document in
  manual) write_manual_files; blocks=$(manual_blocks test) ;;
  manpage) blocks=$(manpage_blocks) ;;
  help) blocks=$(help_blocks) ;;
  *) fail "no document $document" ;;
esac
split_examples <<< "$blocks"
[[ -e $sandbox/examples/1 ]] || fail "$document has no command examples"

count=0
for example in $(ls "$sandbox/examples" | sort -n); do
  script=$sandbox/examples/$example
  command=$(grep -v '^[[:space:]]*#' "$script")
  touch "$sandbox/before"
  sleep 0.01
  status=0
  (cd "$HOME" && bash "$script") > "$sandbox/out" 2> "$sandbox/err" < /dev/null || status=$?
  [[ $status == 0 ]] || fail "$document: status $status from: $command: $(cat "$sandbox/out" "$sandbox/err")"
  [[ ! -s $sandbox/err ]] || fail "$document: standard error from: $command: $(cat "$sandbox/err")"
  ! grep -qE '^Error: |failed: ' "$sandbox/out" || fail "$document: $command printed: $(cat "$sandbox/out")"
  written=$(find "$HOME" "$sandbox/tmp" -name '*.jpg' -newer "$sandbox/before" | head -1)
  [[ -n $written ]] && is_jpeg "$written" || fail "$document: no JPEG written by: $command"
  count=$((count + 1))
done
echo "$document: $count command examples passed"
