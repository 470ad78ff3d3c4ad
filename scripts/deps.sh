#!/usr/bin/env bash
# Installs what building, running and testing Kelvo needs on Debian 12.
# Quick when everything is already there: only missing packages are fetched,
# so a second run installs nothing and needs no network. Names are real
# package names: one that another package only provides (an alias) never
# reads as installed and would send every run to apt-get.
#   scripts/deps.sh            installs what is missing
#   scripts/deps.sh --missing  only lists what is missing, one a line
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ lld pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-multimedia-dev qt6-svg-dev qt6-tools-dev
  libsqlite3-dev libfontconfig-dev libxcb1-dev libxcb-ewmh-dev libxcb-res0-dev libgl-dev libvulkan-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-window qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtqml-workerscript qml6-module-qtquick-shapes
  qml6-module-qt5compat-graphicaleffects
  qt6-webengine-dev qml6-module-qtwebengine qml6-module-qtwebchannel
  xvfb xauth dbus imagemagick tzdata
  at-spi2-core python3-pyatspi orca
  gnome-keyring
  # the tests check what earlier versions kept through QtKeychain
  qtkeychain-qt6-dev
  clang libclang-rt-14-dev sqlite3
  openbox tint2 libxcb-icccm4-dev libxcb-xtest0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools
  desktop-file-utils appstream dpkg-dev
  python3 openssl libssl-dev
  chromium
)

# Debian's npm, unless a Node.js install already brings its own npm (the
# Debian package would conflict with it).
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${1:-}" = --missing ]; then
  [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
  exit 0
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages the build bundles (package.json, pinned by package-lock.json),
# installed into node_modules/ only when the lock file changed.
cd "$(dirname "$0")/.."
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ] ||
   [ package.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
