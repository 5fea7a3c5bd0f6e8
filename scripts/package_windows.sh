#!/usr/bin/env bash
# package_windows.sh BUILD_DIR [MAKE_TERRAIN]
# Makes BUILD_DIR/Zemt-<version>-windows-x86_64.zip from a cross build: one
# folder holding Zemt.exe and Data/Terrain.raw beside it (and import_terrain.exe,
# which makes a map from a user's PNG, PGM or 16-bit raw heights), so that a Windows
# user unpacks it and starts the viewer from there (it reads its height map
# relative to the working directory, which Explorer sets to the program's
# folder). The sample map comes from MAKE_TERRAIN, a native make_terrain,
# or else from the build's own make_terrain.exe under Wine; both write the
# same bytes. The folder also holds README.txt and the licence, LICENSE.txt.
# Prints the zip's path.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
. "$scripts/names.sh"
build=$(realpath "${1:?usage: package_windows.sh BUILD_DIR [MAKE_TERRAIN]}")

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package_windows.sh: $build is not a configured build" >&2; exit 1; }
[ -f "$build/Zemt.exe" ] || { echo "package_windows.sh: $build/Zemt.exe is not built" >&2; exit 1; }
name=Zemt-$version
zip=$build/$name-windows-x86_64.zip

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
mkdir -p "$staging/$name/Data"
cp "$build/Zemt.exe" "$staging/$name/"
cp "$build/tools/import_terrain.exe" "$staging/$name/"
cp "$scripts/../packaging/windows/README.txt" "$staging/$name/README.txt"
cp "$scripts/../LICENSE" "$staging/$name/LICENSE.txt"
if [ -n "${2:-}" ]; then
  "$2" "$staging/$name/Data/Terrain.raw"
else
  "$scripts/../tests/harness/wine_run.sh" "$build/wine-prefix" "$build/tools/make_terrain.exe" \
    "$staging/$name/Data/Terrain.raw"
fi
[ "$(stat -c %s "$staging/$name/Data/Terrain.raw")" -eq "$map_bytes" ] ||
  { echo "package_windows.sh: the height map is not $map_bytes bytes" >&2; exit 1; }

rm -f "$zip"
(cd "$staging" && cmake -E tar cf "$zip" --format=zip "$name/Zemt.exe" "$name/import_terrain.exe" \
  "$name/README.txt" "$name/LICENSE.txt" "$name/Data/Terrain.raw")
echo "$zip"
