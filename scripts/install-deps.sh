#!/usr/bin/env bash
# Installs the Debian packages Vistrel needs to build, run, test and package: on a bare
# Debian 12 system about 620 packages, 320 MB to download, 1.2 GB on disk.
# Safe to run again: only missing packages are fetched.
set -euo pipefail

# Xvfb draws with its built-in fonts, so no X font packages; the web pages of the tests need
# fonts-dejavu-core. man-db and lintian check the manual page and the .deb; librsvg2-common
# gives gdk-pixbuf the SVG loader with which the icon test reads the scalable icon; dosfstools
# and fusefat make and mount the FAT folder (no unnamed files) of a signal test; dbus-daemon runs
# the private session buses of the tests of the program's name and its notices.
packages=(
  build-essential cmake ninja-build pkg-config
  libgtkmm-4.0-dev libwebkitgtk-6.0-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev libisal-dev
  libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool fonts-dejavu-core dbus-daemon
  desktop-file-utils appstream dpkg-dev file man-db lintian librsvg2-common
  dosfstools fusefat
  clang-format clang-tidy
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
