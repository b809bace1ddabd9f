#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs from it: the two
# programs, a valid desktop entry, the icon at every size, and a MIME type that recognises
# .omi files by their magic bytes; then makes the Debian package and checks its contents.
# Usage: install_test.sh BUILD_DIR PELLAX_CLI
set -euo pipefail
build=$1
cli=$2

for tool in desktop-file-validate update-mime-database gio file dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/setup installs it)"
    exit 77
  fi
done

work=$(mktemp -d /tmp/pellax-install-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

for program in pellax pellax-cli; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
"$prefix/bin/pellax-cli" --help >/dev/null || fail "the installed pellax-cli does not run"
# Radiance, PFM and TIFF are read by a module the programs find beside them.
[ -f "$prefix/lib/pellax/libpellax_oiio.so" ] || fail "the OpenImageIO module is not installed"
printf 'PF\n2 1\n-1.0\n' >"$work/tiny.pfm"
head -c 24 /dev/zero >>"$work/tiny.pfm"
"$prefix/bin/pellax-cli" info "$work/tiny.pfm" | grep -qx 'kind: PFM' || fail "the installed pellax-cli cannot read PFM"
desktop=$prefix/share/applications/pellax.desktop
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the entry"
grep -qx 'Exec=pellax %f' "$desktop" || fail "the entry does not start pellax on a file"
for type in image/x-omi image/x-exr image/vnd.radiance image/x-portable-floatmap image/tiff image/avif image/heic image/heif image/jxl; do
  grep -q "^MimeType=.*$type;" "$desktop" || fail "the entry does not claim $type"
done
for size in 16 22 24 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/pellax.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is $(file -b "$icon")"
done

# The direct install compiled the MIME database of the prefix; a file manager reading it
# recognises an .omi file by its first bytes, whatever its name, and by its name.
[ -f "$prefix/share/mime/mime.cache" ] || fail "the install did not update the MIME database"
"$cli" sample --width 8 --height 4 --supersample 1 "$work/render.omi" >/dev/null
cp "$work/render.omi" "$work/render-without-extension"
printf 'not a picture at all, just text' >"$work/notes"
type_of() {
  # Local files only: gio would otherwise start gvfs daemons that outlive the test.
  GIO_USE_VFS=local XDG_DATA_DIRS="$prefix/share:/usr/share" XDG_DATA_HOME="$work/no-home" \
    gio info -a standard::content-type "$1" 2>/dev/null | sed -n 's/^ *standard::content-type: //p'
}
[ "$(head -c 4 "$work/render.omi" | od -An -tx1 | tr -d ' \n')" = "7d70f803" ] || fail "the sample lacks the magic bytes"
[ "$(type_of "$work/render.omi")" = "image/x-omi" ] || fail ".omi file typed as '$(type_of "$work/render.omi")'"
[ "$(type_of "$work/render-without-extension")" = "image/x-omi" ] ||
  fail "file without extension typed as '$(type_of "$work/render-without-extension")'"
[ "$(type_of "$work/notes")" != "image/x-omi" ] || fail "a text file is typed as an .omi picture"
# The Radiance and PFM types, by their first bytes.
printf '#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n\200\200\200\201' >"$work/radiance"
cp "$work/tiny.pfm" "$work/floatmap"
[ "$(type_of "$work/radiance")" = "image/vnd.radiance" ] || fail "Radiance file typed as '$(type_of "$work/radiance")'"
[ "$(type_of "$work/floatmap")" = "image/x-portable-floatmap" ] || fail "PFM file typed as '$(type_of "$work/floatmap")'"

# The Debian package holds the same files under /usr.
cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/package/*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = "pellax" ] || fail "the package is not named pellax"
dpkg-deb -f "$deb" Depends | grep -q libwx || fail "the package does not depend on the toolkit"
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/pellax ./usr/bin/pellax-cli ./usr/share/applications/pellax.desktop \
  ./usr/share/mime/packages/pellax-omi.xml ./usr/share/mime/packages/pellax-hdr.xml ./usr/share/icons/hicolor/48x48/apps/pellax.png; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done
# The system's own triggers build the caches: the package must not carry them.
if grep -q 'mime.cache\|mimeinfo.cache\|icon-theme.cache' <<<"$contents"; then
  fail "the package carries a cache file"
fi
echo "1 passed, 0 failed"
