#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests, the same again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows
# build under Wine. Installs what it needs first (as root). Each build is
# configured with its tests on, whatever an earlier run left in its cache
# (scripts/run.sh configures build/ without them), and a suite that finds no
# tests fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/install_packages.sh test

cmake -S . -B build -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --no-tests=error --output-on-failure -j"$jobs"

MAKE_TERRAIN=build/tools/make_terrain scripts/windows_check.sh build-windows

cmake -S . -B build-asan -DBUILD_TESTING=ON -DZEMT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --no-tests=error --output-on-failure -j"$jobs"
