#!/usr/bin/env bash
# Rebuilds the benchmarks and the viewer (RelWithDebInfo, in build-bench/),
# measures, and prints the performance table of docs/performance.md:
# the headless figures (Google Benchmark, Mesa llvmpipe through EGL, 640 x
# 480), then the end-to-end ones (the real viewer on a private Xvfb, timed by
# the preloaded probes) and the heap count of the steady state.
#   scripts/performance_table.sh [RUNS]     RUNS: end-to-end runs (default 5)
# Takes about five minutes on an idle 4-core machine. Raw results are kept
# in build-bench/performance/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=build-bench
out=$(pwd)/$build/performance
jobs=$(nproc)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" -j"$jobs" --target headless_bench Zemt make_terrain floor_viewer \
  swap_probe heap_probe >/dev/null
rm -rf "$out"
mkdir -p "$out/Data"
"$build/tools/make_terrain" "$out/Data/Terrain.raw" >/dev/null
loadBefore=$(cut -d' ' -f1-3 /proc/loadavg)

"$build/bench/headless_bench" --terrain="$out/Data/Terrain.raw" \
  --benchmark_repetitions=7 --benchmark_min_time=0.5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/headless.json" --benchmark_out_format=json >"$out/headless.txt" 2>&1
bench/e2e_bench.sh "$build" "$out/e2e" "$runs" >"$out/e2e.txt" 2>"$out/e2e.err"
loadAfter=$(cut -d' ' -f1-3 /proc/loadavg)

# Median over the repetitions of one counter of one benchmark.
counter() {
  jq -r --arg name "$1" --arg field "$2" \
    '.benchmarks[] | select(.run_name == $name and .aggregate_name == "median") | .[$field]' \
    "$out/headless.json"
}
e2e() { awk -v key="$1" '$1 == key { $1 = ""; sub(/^ /, ""); print; exit }' "$out/e2e.txt"; }
ms() { awk -v s="$1" 'BEGIN { printf "%.3f ms", s * 1000 }'; }
ratio() { awk -v r="$1" 'BEGIN { printf "%.3f", r }'; }
# One row against a floor: label, benchmark, goal.
row() {
  echo "| $1 | $(ms "$(counter "$2" viewer_s)") | $(ms "$(counter "$2" floor_s)") | $(ratio "$(counter "$2" ratio)") | $3 |"
}

clearFinish=$(counter BM_ClearFinish/real_time real_time)  # nanoseconds
floorFrame=$(counter BM_Frame/0/real_time floor_s)
gl=$(grep -m1 '^GL ' "$out/headless.txt" | sed 's/^GL //; s/; with the rasteriser.*//')
cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')

echo "Machine: $(nproc) CPUs, $cpu; $gl; $(uname -sr); build RelWithDebInfo ($(c++ --version | head -1))"
echo "Load average (1, 5, 15 min): $loadBefore before, $loadAfter after"
echo
echo "| Figure | Viewer | Floor | Ratio | Goal |"
echo "|---|---|---|---|---|"
row "Frame, filled: DrawScene + glFinish against the floor frame" BM_Frame/0/real_time "at most 1.03"
row "Frame, wireframe (Q), against the floor frame in GL_LINE" BM_Frame/1/real_time "-"
row "Readout alone: floor frame + DrawScene's text steps against the floor frame" BM_Readout/real_time "-"
row "Frame, filled, against the floor frame with the same readout" BM_FrameBesideReadout/real_time "-"
row "DrawTerrain submission, rasteriser discarding, + glFinish" BM_TerrainSubmission/real_time "-"
echo "| Clear + glFinish (fixed cost of any frame) | $(ms "$(awk -v n="$clearFinish" 'BEGIN { print n / 1e9 }')") | - | $(ratio "$(awk -v n="$clearFinish" -v f="$floorFrame" 'BEGIN { print n / 1e9 / f }')") of the floor frame | - |"
row "LoadHeightFile of the 1 MiB map against fopen + fread + fclose" BM_LoadHeightFile/real_time "-"
row "BuildTextFont + FreeTextFont against FreeType + glBitmap lists of the matched face" BM_BuildTextFont/real_time "-"
echo
echo "End to end on Xvfb 640x480x24 (medians of $runs runs):"
echo
echo "| Figure | Viewer | Floor | Ratio | Goal |"
echo "|---|---|---|---|---|"
# One end-to-end row against the floor viewer's figure of the same name.
e2eRow() {
  echo "| $1 | $(ms "$(e2e "$2")") | $(ms "$(e2e "floor_$2")") | $(ratio "$(awk -v v="$(e2e "$2")" -v f="$(e2e "floor_$2")" 'BEGIN { print v / f }')") | - |"
}
e2eRow "Process start to first presented frame (less the start question's wait)" startup_s
e2eRow "F1 rebuild, window to full screen (last old frame to first new one)" rebuild_full_s
e2eRow "F1 rebuild, full screen to window" rebuild_window_s
echo "| Presented frames per second, filled | $(e2e fps_fill) | $(e2e floor_fps_fill) | $(ratio "$(awk -v v="$(e2e fps_fill)" -v f="$(e2e floor_fps_fill)" 'BEGIN { print f / v }')") (frame time) | - |"
echo "| Presented frames per second, wireframe | $(e2e fps_wire) | $(e2e floor_fps_wire) | $(ratio "$(awk -v v="$(e2e fps_wire)" -v f="$(e2e floor_fps_wire)" 'BEGIN { print f / v }')") (frame time) | - |"
echo "| Floor, filled, with one trailing point drawn | - | $(e2e floor_fps_fill_tail) | $(ratio "$(awk -v v="$(e2e fps_fill)" -v f="$(e2e floor_fps_fill_tail)" 'BEGIN { print f / v }')") (frame time) | - |"
echo
echo "Heap allocations per frame over 1,000 steady-state frames (after 300):"
echo
echo "| Allocating module | Viewer: blocks / frame | bytes / frame | Floor viewer: blocks / frame | bytes / frame |"
echo "|---|---|---|---|---|"
echo "| The program (core + Win32 layer), goal 0 | $(e2e heap_program) in all | - | $(e2e floor_heap_program) in all | - |"
for module in $(awk '$1 ~ /heap_module$/ { print $2 }' "$out/e2e.txt" | sort -u); do
  viewerLine=$(awk -v m="$module" '$1 == "heap_module" && $2 == m { print $3, $4 }' "$out/e2e.txt")
  floorLine=$(awk -v m="$module" '$1 == "floor_heap_module" && $2 == m { print $3, $4 }' "$out/e2e.txt")
  echo "| $module | ${viewerLine% *} | ${viewerLine#* } | ${floorLine% *} | ${floorLine#* } |"
done
echo
echo "Where the viewer's allocations are made (the program's frame on the stack):"
echo
awk '$1 == "heap_site" { $1 = ""; print " -" $0 }' "$out/e2e.txt"
