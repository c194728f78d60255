# The Debian package: cpack builds it from the build folder, its declared
# dependencies are read from the libraries it links and are all installable
# (here: installed), it carries the licences of what it links in, lintian
# finds no fault in it, and the program unpacked into an empty root converts
# a bitmap from there. cpack also packs a copy of the build folder.
source "$(dirname "$0")/common.sh"
need cpack dpkg-deb dpkg-shlibdeps dpkg-query readelf ldd tar

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$sandbox/package" > "$sandbox/cpack.log" 2>&1 ||
  fail "cpack: $(tail -20 "$sandbox/cpack.log")"
deb=$(find "$sandbox/package" -maxdepth 1 -name 'tarvex_*.deb')
[[ -f $deb ]] || fail "no package in $sandbox/package"

[[ $(dpkg-deb -f "$deb" Package) == tarvex && $(dpkg-deb -f "$deb" Version) == 2.7 ]] || fail "package name or version"
depends=$(dpkg-deb -f "$deb" Depends)
dpkg -x "$deb" "$sandbox/root"

# Each library that the executable or a module links comes from a package the
# package depends on.
owner_of() {  # the package that holds the file $1, with or without the /usr prefix
  local path=$1
  dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || true
}
for elf in "$sandbox/root/usr/bin/tarvex" "$sandbox/root"/usr/lib/tarvex/*.so; do
  for library in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    [[ $library == ld-linux* ]] && continue  # the dynamic loader itself, part of libc6
    path=$(ldd "$elf" | awk -v name="$library" '$1 == name { print $3 }')
    [[ -n $path ]] || fail "$library (linked by $elf) is not found on this machine"
    owner=$(owner_of "$path" | head -1 | cut -d: -f1)
    [[ -n $owner ]] || fail "no package holds $library ($path, linked by $elf)"
    [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] ||
      fail "Depends lacks $owner for $library: $depends"
  done
done

# Every declared dependency is a package this machine has, so apt can satisfy it.
while IFS= read -r package; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    fail "declared dependency $package is not installed here"
done < <(tr ',' '\n' <<< "$depends" | sed 's/([^)]*)//; s/|.*//; s/ //g' | grep .)

# Nothing outside /usr, and the desktop entry, man page and modules inside it.
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
grep -v '^\./usr/' <<< "$contents" | grep -qv '^\./$' && fail "files outside /usr: $contents"
for file in usr/bin/tarvex usr/lib/tarvex/libtarvex_ui.so usr/share/applications/com.velmora.tarvex.desktop \
    usr/share/man/man1/tarvex.1.gz; do
  grep -qx "\./$file" <<< "$contents" || fail "package lacks $file"
done

# The licences of the program and of every library linked into it, a
# changelog, and no ldconfig for the private module folder.
copyright=$sandbox/root/usr/share/doc/tarvex/copyright
[[ -f $copyright && -f $sandbox/root/usr/share/doc/tarvex/changelog.gz ]] || fail "no copyright file or changelog"
for licence in "GPL-2 or GPL-3 or FIPL-1.0" "FreeImage Public License" "License: IJG" "License: BSD-3-clause" \
    "License: Libpng" "License: Zlib" "Independent JPEG Group"; do
  grep -qF "$licence" "$copyright" || fail "the copyright file does not name $licence"
done
dpkg-deb -I "$deb" | grep -qE '^ +(postinst|postrm)' && fail "the package runs maintainer scripts: $(dpkg-deb -I "$deb")"
[[ $(dpkg-deb -f "$deb" Description | sed -n 2p) == *"turns Windows bitmaps"* ]] ||
  fail "long description: $(dpkg-deb -f "$deb" Description)"
if command -v lintian > /dev/null; then
  lintian --fail-on error,warning "$deb" > "$sandbox/lintian.log" 2>&1 || fail "lintian: $(cat "$sandbox/lintian.log")"
else
  echo "note: lintian is not installed (scripts/setup installs it)" >&2
fi

# A copy of the build folder, the original hidden: cpack packs the copy.
copy=$sandbox/copied-build
mkdir "$copy"
tar -C "$build" --exclude='*.home' --exclude=./Testing --exclude=./_CPack_Packages --exclude='./tarvex_*_tests' \
  --exclude='*.o' --exclude='*.a' -cf - . | tar -C "$copy" -xf -
with_hidden "$build" -- cpack -G DEB --config "$copy/CPackConfig.cmake" -B "$sandbox/copied-package" \
  > "$sandbox/cpack-copy.log" 2>&1 || fail "cpack in a copied build folder: $(tail -20 "$sandbox/cpack-copy.log")"
copied=$(find "$sandbox/copied-package" -maxdepth 1 -name 'tarvex_*.deb')
[[ -f $copied ]] || fail "no package from the copied build folder"
[[ $(dpkg-deb -c "$copied" | awk '{ print $6 }') == "$contents" ]] || fail "the copied build folder packs other files"

mkdir "$sandbox/out"
"$sandbox/root/usr/bin/tarvex" -i "$source_dir/samples/sample.bmp" -o "$sandbox/out" --fr-solid-left=4 \
  > "$sandbox/log" || fail "unpacked package: $(cat "$sandbox/log")"
is_jpeg "$sandbox/out/sample.jpg" || fail "unpacked package wrote no JPEG"
echo "package test passed"
