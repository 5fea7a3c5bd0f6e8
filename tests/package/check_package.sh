#!/usr/bin/env bash
# The Debian package's own checks, without installing it: lintian (errors
# and warnings fail; infos are shown), the menu entry (desktop-file-validate),
# the AppStream metainfo (appstreamcli, strict), and what a user relies on:
# the file layout, the dependencies named by hand, the licence in the
# copyright file.
#   check_package.sh DEB LICENSE
set -euo pipefail
deb=$(realpath "${1:?usage: check_package.sh DEB LICENSE}")
license=$(realpath "${2:?usage: check_package.sh DEB LICENSE}")
# shellcheck source=../../scripts/names.sh
. "$(dirname "$0")/../../scripts/names.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

echo "-- lintian"
# Lintian warns when run as root; the package is read as nobody then. Its
# temporary files go to the scratch folder, which goes with the run.
lint=(lintian --fail-on error,warning --display-info)
mkdir "$scratch/tmp"
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$scratch"
  chown nobody:nogroup "$scratch/tmp"
  cp "$deb" "$scratch/"
  lint=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$scratch" TMPDIR="$scratch/tmp" "${lint[@]}")
  deb_for_lint=$scratch/$(basename "$deb")
else
  lint=(env TMPDIR="$scratch/tmp" "${lint[@]}")
  deb_for_lint=$deb
fi
(cd "$scratch" && "${lint[@]}" "$deb_for_lint") || fail "lintian"

root=$scratch/root
dpkg-deb -x "$deb" "$root"

echo "-- desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/zemt.desktop" || fail "desktop-file-validate"

echo "-- appstreamcli validate"
appstreamcli validate --strict --no-net "$root"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"

echo "-- layout"
for path in usr/libexec/zemt/Zemt usr/bin/zemt usr/share/zemt/Data/Terrain.raw \
  usr/share/applications/zemt.desktop usr/share/icons/hicolor/scalable/apps/zemt.svg \
  usr/share/icons/hicolor/48x48/apps/zemt.png usr/share/icons/hicolor/128x128/apps/zemt.png \
  usr/share/man/man6/zemt.6.gz usr/share/doc/zemt/copyright usr/share/doc/zemt/changelog.gz; do
  [ -e "$root/$path" ] || fail "/$path is missing"
done
[ "$(stat -c %s "$root/usr/share/zemt/Data/Terrain.raw")" -eq "$map_bytes" ] || fail "the sample map is not $map_bytes bytes"
for size in 48 128; do
  [ "$(identify -format %wx%h "$root/usr/share/icons/hicolor/${size}x${size}/apps/zemt.png")" = "${size}x${size}" ] ||
    fail "the ${size}x${size} icon has another size"
done
grep -qx 'Path=/usr/share/zemt' "$root/usr/share/applications/zemt.desktop" || fail "the menu entry does not start in /usr/share/zemt"
grep -q '"/usr/libexec/zemt/Zemt"' "$root/usr/bin/zemt" || fail "the launcher does not start /usr/libexec/zemt/Zemt"

echo "-- control"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
echo "Recommends: $(dpkg-deb -f "$deb" Recommends)"
for library in libgl1 libsdl2-2.0-0 libfontconfig1 libfreetype6 libglu1-mesa; do
  grep -Eq "(^|, |\| )$library( |,|$)" <<<"$depends" || fail "Depends names no $library"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = zenity ] || fail "zenity is not recommended"

echo "-- copyright"
# The licence, as the copyright file indents it.
sed 's/^$/./; s/^/ /' "$license" >"$scratch/license.indented"
diff <(sed -n '/^License: Expat$/,$p' "$root/usr/share/doc/zemt/copyright" | tail -n +2) "$scratch/license.indented" ||
  fail "the copyright file's licence differs from LICENSE"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "The package passes its checks: $(basename "$deb"), $(stat -c %s "$deb") bytes"
