#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests, the same again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows
# build under Wine. Installs what it needs first (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

tools/install_packages.sh test

cmake -S . -B build >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

MAKE_TERRAIN=build/tools/make_terrain tools/windows_check.sh build-windows

cmake -S . -B build-asan -DZEMT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
