#!/usr/bin/env bash
# The program as installed: `cmake --install` into a temporary prefix, and the
# Debian package that cpack makes, unpacked into a temporary root. Each must
# hold the program, its icon decoder (which decodes a PNG), its desktop entry, icon, metainfo, the locked page and its
# image, the intro's web engine library (which the program itself does not
# link), Chromium's link to the unpacked extension, and pass
# desktop-file-validate and appstreamcli validate. cpack refuses an extension
# version that is not recorded as released.
#   check_install.sh <build dir> <source dir> <cmake> <cpack> <version>
set -euo pipefail
build=$1 source=$2 cmake=$3 cpack=$4 version=$5

for tool in desktop-file-validate appstreamcli dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing; scripts/deps.sh installs it"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Width and height of a PNG file, from its header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
is_png() { [ "$(od -An -c -N4 "$1" | tr -d ' ')" = '211PNG' ]; }

check_root() {
  local what=$1 usr=$2
  local entry=$usr/share/applications/com.kelvo.app.desktop
  local metainfo=$usr/share/metainfo/com.kelvo.app.metainfo.xml
  for f in bin/kelvo bin/kelvo-icon-decoder share/applications/com.kelvo.app.desktop share/metainfo/com.kelvo.app.metainfo.xml \
           share/icons/hicolor/scalable/apps/com.kelvo.app.svg share/kelvo/locked.html share/kelvo/locked-icon.png; do
    [ -f "$usr/$f" ] || fail "$what: $f is missing"
  done
  [ -x "$usr/bin/kelvo" ] || fail "$what: bin/kelvo is not executable"
  # Website icons are decoded by a helper beside the program; it answers each body sent on its
  # standard input (its length, 32-bit little-endian here, then its bytes) until that closes.
  [ -x "$usr/bin/kelvo-icon-decoder" ] || fail "$what: bin/kelvo-icon-decoder is not executable"
  local icon_answer
  # A white 1 by 1 PNG of 68 bytes, whole and with its checksums, then a body that is no picture.
  icon_answer=$(printf '\x44\x00\x00\x00\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0b\x49\x44\x41\x54\x78\xda\x63\xf8\x0f\x04\x00\x09\xfb\x03\xfd\x68\xfa\x1c\xcc\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82\x02\x00\x00\x00hi' |
    "$usr/bin/kelvo-icon-decoder" | od -An -tx1 | tr -d ' \n')
  # "ICON", 1 by 1, one white pixel; then "NONE".
  [ "$icon_answer" = 49434f4e0100000001000000ffffffff4e4f4e45 ] ||
    fail "$what: kelvo-icon-decoder answers '$icon_answer' for a 1 by 1 PNG and a body that is no picture"
  # The web engine (only for the intro) and the audio stack (at the first
  # sound) are loaded from the program's library folder; the program links neither.
  local library links found
  for library in kelvo-introweb:libQt6WebEngineQuick kelvo-audio:libQt6Multimedia; do
    links=${library#*:} library=${library%%:*}
    found=$(find "$usr/lib" -path "*/kelvo/$library.so" -print -quit 2>/dev/null)
    if [ -z "$found" ]; then
      fail "$what: lib/.../kelvo/$library.so is missing"
    elif command -v readelf >/dev/null; then
      readelf -d "$usr/bin/kelvo" | grep -q "NEEDED.*$links" && fail "$what: bin/kelvo links $links"
      readelf -d "$found" | grep -q "NEEDED.*$links" || fail "$what: $library.so does not link $links"
    fi
  done
  for size in 16 24 32 48 64 128 256 512; do
    local png=$usr/share/icons/hicolor/${size}x${size}/apps/com.kelvo.app.png
    if [ ! -f "$png" ]; then fail "$what: the ${size}x${size} icon is missing"; continue; fi
    is_png "$png" || fail "$what: the ${size}x${size} icon is not a PNG"
    [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$what: the ${size}x${size} icon is $(png_size "$png")"
  done
  is_png "$usr/share/kelvo/locked-icon.png" || fail "$what: the locked page's image is not a PNG"
  cmp -s "$usr/share/kelvo/locked.html" "$source/src/resources/locked.html" || fail "$what: locked.html differs"
  grep -q 'src="locked-icon.png"' "$usr/share/kelvo/locked.html" || fail "$what: the page does not show its image"

  # Debian's launcher loads every entry of Chromium's folder as an unpacked
  # extension: its one entry is a link to the extension's folder, no file.
  local chromium=$usr/share/chromium/extensions
  [ "$(ls -A "$chromium" 2>/dev/null)" = kelvo ] ||
    fail "$what: share/chromium/extensions holds: $(ls -A "$chromium" 2>/dev/null | tr '\n' ' ')"
  { [ -L "$chromium/kelvo" ] && [ -f "$chromium/kelvo/manifest.json" ]; } ||
    fail "$what: share/chromium/extensions/kelvo is no link to the extension's folder"

  # Chrome, Edge and Vivaldi replace an installed extension only by a higher
  # version: the preference files and the extension carry the one in VERSION.
  local extension_version preference
  extension_version=$(head -n1 "$source/browser-extension/VERSION" | tr -d '[:space:]')
  grep -q "\"version\" *: *\"$extension_version\"" "$usr/share/kelvo/browser-extension/manifest.json" ||
    fail "$what: the installed extension's version is not $extension_version"
  for preference in google-chrome microsoft-edge vivaldi; do
    preference=$(find "$usr/share/$preference/extensions" -name '*.json' -print -quit 2>/dev/null)
    if [ -z "$preference" ]; then fail "$what: a browser's preference file is missing"; continue; fi
    grep -q "\"external_version\" *: *\"$extension_version\"" "$preference" ||
      fail "$what: $preference does not name version $extension_version"
  done

  desktop-file-validate "$entry" || fail "$what: desktop-file-validate"
  appstreamcli validate --no-net --pedantic "$metainfo" || fail "$what: appstreamcli validate"
  # The entry names the program, its icon and the window class its windows carry.
  for line in 'Exec=kelvo' 'Icon=com.kelvo.app' 'StartupWMClass=Kelvo' 'Type=Application'; do
    grep -qx "$line" "$entry" || fail "$what: the entry lacks $line"
  done
  grep -q '<launchable type="desktop-id">com.kelvo.app.desktop</launchable>' "$metainfo" ||
    fail "$what: the metainfo does not launch the entry"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "$what: the metainfo's release is not $version"
  # The installed program answers without starting.
  [ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/kelvo" --version)" = "Kelvo $version" ] ||
    fail "$what: kelvo --version"
}

"$cmake" --install "$build" --prefix "$work/prefix/usr" >/dev/null
check_root "cmake --install" "$work/prefix/usr"

"$cpack" -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >/dev/null
debs=("$work"/package/kelvo_*.deb)
if [ ! -f "${debs[0]}" ]; then
  fail "cpack made no Debian package"
else
  [ "$(dpkg-deb -f "${debs[0]}" Package)" = kelvo ] || fail "the package is not named kelvo"
  [ "$(dpkg-deb -f "${debs[0]}" Version)" = "$version" ] || fail "the package's version is not $version"
  depends=$(dpkg-deb -f "${debs[0]}" Depends)
  for dep in libqt6core6 libqt6quick6 qml6-module-qtquick qml6-module-qtquick-window libqt6dbus6 libxcb1 gstreamer1.0-libav \
             libqt6webenginequick6 qml6-module-qtwebengine; do
    [[ "$depends" == *"$dep"* ]] || fail "the package does not depend on $dep"
  done
  dpkg-deb -x "${debs[0]}" "$work/root"
  check_root "the Debian package" "$work/root/usr"
fi

# The package ships the browser extension: cpack makes none when the
# extension's version is not recorded as released. Shown on a copy of the
# extension's files under a raised version.
tree=$work/unrecorded
mkdir -p "$tree/src/resources" "$tree/packaging"
cp -r "$source/browser-extension" "$tree/"
cp "$source/src/resources/locked.html" "$tree/src/resources/"
cp "$source/packaging/com.kelvo.app.svg" "$tree/packaging/"
echo 65535 >"$tree/browser-extension/VERSION"
if "$cpack" -G DEB -B "$work/refused" --config "$build/CPackConfig.cmake" -D CPACK_KELVO_SOURCE_DIR="$tree" \
     >"$work/refused.out" 2>&1; then
  fail "cpack packaged an unrecorded extension version"
fi
compgen -G "$work/refused/kelvo_*.deb" >/dev/null && fail "cpack left a package of an unrecorded extension version"
tr -s '[:space:]' ' ' <"$work/refused.out" | grep -q "(65535) is not recorded as released" ||
  fail "cpack did not say why it refused: $(cat "$work/refused.out")"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "The installed files and the Debian package are complete and valid."
