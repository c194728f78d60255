# cmake --install into a temporary root (DESTDIR), then the installed program
# is run with the build folder and the source tree hidden: it must find its
# modules and data from its own location alone.
source "$(dirname "$0")/common.sh"
need man desktop-file-validate appstreamcli

root=$sandbox/root
DESTDIR=$root cmake --install "$build" --prefix /usr > /dev/null
usr=$root/usr

for file in bin/tarvex lib/tarvex/libtarvex_draw.so lib/tarvex/libtarvex_ui.so \
    share/tarvex/gfx/handdrawn.zip share/tarvex/gfx/slate.zip share/doc/tarvex/manual.html \
    share/man/man1/tarvex.1.gz share/bash-completion/completions/tarvex \
    share/applications/com.velmora.tarvex.desktop share/metainfo/com.velmora.tarvex.metainfo.xml \
    share/icons/hicolor/scalable/apps/tarvex.svg; do
  [[ -f $usr/$file ]] || fail "not installed: $file"
done

# Each hicolor PNG is as large as its folder says (width and height of IHDR).
for size in 16 22 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/tarvex.png
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [[ $width == "$size" && $height == "$size" ]] || fail "$png is ${width}x$height"
done

# The build folder and the source tree hidden: the program has only itself.
cp "$source_dir/samples/sample.bmp" "$sandbox/sample.bmp"
hidden() { with_hidden "$build" "$source_dir" -- "$@"; }

[[ $(hidden "$usr/bin/tarvex" -v) == 2.7 ]] || fail "installed tarvex -v"
mkdir "$sandbox/out"
hidden "$usr/bin/tarvex" -i "$sandbox/sample.bmp" -o "$sandbox/out" --wm-text=installed > "$sandbox/log" ||
  fail "installed conversion: $(cat "$sandbox/log")"
is_jpeg "$sandbox/out/sample.jpg" || fail "installed conversion wrote no JPEG"
# A relative -o is taken inside the program's own folder, installed as well.
mkdir "$usr/bin/relative"
(cd "$sandbox" && hidden "$usr/bin/tarvex" -i sample.bmp -o relative > "$sandbox/log") ||
  fail "relative -o: $(cat "$sandbox/log")"
is_jpeg "$usr/bin/relative/sample.jpg" || fail "relative -o did not write into the program's folder"
rm -r "$usr/bin/relative"

# The desktop window opens from the installed tree (offscreen; the program's
# own switch closes it once shown, without saving) and makes its folder in the
# user's configuration folder.
QT_QPA_PLATFORM=offscreen TARVEX_EXIT_WHEN_SHOWN=1 hidden timeout 60 "$usr/bin/tarvex" > "$sandbox/log" 2>&1 ||
  fail "installed desktop window: $(cat "$sandbox/log")"
[[ -d $XDG_CONFIG_HOME/Velmora/tarvex ]] || fail "the desktop window made no preferences folder"

# -t: the two pictures of the main window, made by the installed desktop module.
mkdir "$sandbox/shots"
QT_QPA_PLATFORM=offscreen hidden timeout 60 "$usr/bin/tarvex" -t "$sandbox/shots" > "$sandbox/log" 2>&1 ||
  fail "installed -t: $(cat "$sandbox/log")"
for picture in tarvex1.jpg tarvex1x.jpg; do
  is_jpeg "$sandbox/shots/$picture" || fail "installed -t wrote no $picture"
done

# Without its desktop module the program says which file it looked for.
cp -a "$root" "$sandbox/broken"
rm "$sandbox/broken/usr/lib/tarvex/libtarvex_ui.so"
if QT_QPA_PLATFORM=offscreen "$sandbox/broken/usr/bin/tarvex" 2> "$sandbox/err"; then fail "desktop mode without its module succeeded"; fi
grep -qF "$sandbox/broken/usr/lib/tarvex/libtarvex_ui.so" "$sandbox/err" ||
  fail "missing module not named: $(cat "$sandbox/err")"

# The man page renders without warnings and carries the generated options.
LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$usr/share/man/man1/tarvex.1.gz" > "$sandbox/man" 2> "$sandbox/man.err"
[[ ! -s $sandbox/man.err ]] || fail "man page warnings: $(cat "$sandbox/man.err")"
for text in OPTIONS "EXIT STATUS" FILES ENVIRONMENT EXAMPLES "--jpg-quality=NUM" "-i FILE, --input=FILE" \
    "One of: STANDARD, SIMPLE, OPTIMIZED, PROGRESSIVE" /usr/share/tarvex/gfx; do
  grep -qF -- "$text" "$sandbox/man" || fail "man page lacks \"$text\""
done

desktop-file-validate "$usr/share/applications/com.velmora.tarvex.desktop"
# Docks match the window's class (the desktop test checks it is this name)
# with the entry's file name.
grep -qx "StartupWMClass=com.velmora.tarvex" "$usr/share/applications/com.velmora.tarvex.desktop" ||
  fail "the desktop entry's StartupWMClass is not its name"
appstreamcli validate --no-net "$usr/share/metainfo/com.velmora.tarvex.metainfo.xml" > "$sandbox/as" ||
  fail "appstreamcli: $(cat "$sandbox/as")"
echo "install test passed"
