#!/usr/bin/env bash
# Builds the viewer and runs it from the repository, so that it finds
# Data/Terrain.raw (made from the sample generator when missing; an existing
# map is never replaced). With a display, the viewer opens on it. Without
# one, it runs on a private Xvfb: the start question is answered (window),
# a screenshot is saved to build/screenshot.png, and the viewer is ended.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install_packages.sh run
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target Zemt make_terrain import_terrain

if [ ! -e Data/Terrain.raw ]; then
  mkdir -p Data
  build/tools/make_terrain Data/Terrain.raw
  echo "Made the sample terrain Data/Terrain.raw"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/Zemt
fi

echo "No display: running the viewer on a private Xvfb"
scripts/screenshot.sh build/screenshot.png
echo "Screenshot saved to build/screenshot.png"
