#!/usr/bin/env bash
# windows_check.sh [BUILD_DIR]
# The native Windows build, proven under Wine: configures the mingw-w64 cross
# build in BUILD_DIR (default build-windows), builds Zemt.exe and the Windows
# tests, runs them through CTest under Wine (the unit tests on the real
# platform and the end-to-end run of Zemt.exe), makes the zip a Windows user
# gets, and starts the viewer from the unpacked zip.
#
# Debian 12 packages it needs: cmake make googletest
#   g++-mingw-w64-x86-64-posix wine wine64 xvfb xdotool x11-utils imagemagick
#   fonts-liberation
# Set MAKE_TERRAIN to a native make_terrain to make the zip's height map with
# it instead of the cross-built one under Wine (the bytes are the same).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
started=$SECONDS

missing=()
for command in cmake make x86_64-w64-mingw32-g++-posix wine wineserver Xvfb xdotool xwininfo \
  import convert perl flock; do
  command -v "$command" >/dev/null || missing+=("$command")
done
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=("/usr/src/googletest (googletest)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows_check.sh: missing ${missing[*]}; see the package list at the top of $0" >&2
  exit 1
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --no-tests=error --output-on-failure
zip=$(scripts/package_windows.sh "$build" ${MAKE_TERRAIN:+"$MAKE_TERRAIN"})
bash tests/wine/end_to_end.sh --package "$zip" "$build/tests/wine/message_box_text.exe" \
  "$build/wine-prefix"
echo "Windows build checked in $((SECONDS - started)) s; the zip is $zip"
