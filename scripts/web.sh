#!/usr/bin/env bash
# Builds the viewer's web page into build-web/site/ (index.html and what it
# loads, with the sample map in Data/: static files any web server serves)
# and serves it from 127.0.0.1, printing the address (port 8000, or
# ZEMT_WEB_PORT). With --build-only it only builds. The native tools it
# needs (make_terrain, bake_glyphs) are built in build/ unless MAKE_TERRAIN
# and BAKE_GLYPHS name them. Installs what it needs first (as root).
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
[ "${1:-}" = --build-only ] && build_only=true

scripts/install_packages.sh web
if [ -z "${MAKE_TERRAIN:-}" ] || [ -z "${BAKE_GLYPHS:-}" ]; then
  [ -e build/CMakeCache.txt ] || cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
  cmake --build build -j"$(nproc)" --target make_terrain bake_glyphs >/dev/null
  MAKE_TERRAIN=build/tools/make_terrain
  BAKE_GLYPHS=build/platform/bake_glyphs
fi

# emcc's optimiser needs Debian's acorn, which is not on node's own path.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
mkdir -p build-web
# Written only when the glyphs change, so that a rebuild stays a no-op.
"$BAKE_GLYPHS" build-web/baked_glyphs.new.cpp
if cmp -s build-web/baked_glyphs.new.cpp build-web/baked_glyphs.cpp; then
  rm build-web/baked_glyphs.new.cpp
else
  mv build-web/baked_glyphs.new.cpp build-web/baked_glyphs.cpp
fi
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release \
  -DZEMT_BAKED_GLYPHS="$PWD/build-web/baked_glyphs.cpp" >/dev/null
cmake --build build-web -j"$(nproc)"
if [ ! -e build-web/site/Data/Terrain.raw ]; then
  mkdir -p build-web/site/Data
  "$MAKE_TERRAIN" build-web/site/Data/Terrain.raw
fi

$build_only && exit 0
port=${ZEMT_WEB_PORT:-8000}
echo "Zemt in a browser: http://127.0.0.1:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web/site "$port"
