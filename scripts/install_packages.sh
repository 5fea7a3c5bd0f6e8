#!/usr/bin/env bash
# Installs the Debian 12 packages that a purpose needs: "run" (build and run
# the viewer, under a virtual display when there is none), "web" (build the
# web page: emscripten, with Debian's acorn for its optimiser) or "test"
# (every test, the sanitizer build, the Windows build under Wine and the
# page in a real browser). As root it
# installs what is missing; otherwise it prints the apt-get line and fails.
set -euo pipefail

purpose=${1:?usage: install_packages.sh run|web|test}

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libgl-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libfontconfig-dev libfreetype-dev fonts-dejavu-core
  xvfb xdotool xfonts-base x11-utils imagemagick
  libx11-dev libxrandr-dev zenity libdecor-0-plugin-1-cairo
  libgdal-dev libstb-dev
)
if [ "$purpose" = web ] || [ "$purpose" = test ]; then
  packages+=(emscripten node-acorn)
fi
if [ "$purpose" = test ]; then
  # npm comes with Debian's nodejs as a package of its own; a node that
  # brings its own npm needs none.
  command -v npm >/dev/null || packages+=(npm)
  packages+=(
    chromium
    googletest libgtest-dev libbenchmark-dev
    x11-apps openbox dbus-x11
    g++-mingw-w64-x86-64-posix wine wine64 fonts-liberation fonts-dejavu-extra
    clang clang-format libclang-rt-14-dev valgrind
    x11-xserver-utils weston
    fluxbox i3-wm xfwm4 xfconf mutter xwayland dbus-daemon
    dpkg-dev lintian desktop-file-utils appstream libglib2.0-bin file man-db procps
    gdal-bin python3-gdal
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "These packages are missing; install them as root, then run this again:" >&2
  echo "  $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends "${missing[@]}"
