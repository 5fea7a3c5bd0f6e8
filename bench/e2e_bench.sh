#!/usr/bin/env bash
# End-to-end figures of the real viewer on a private Xvfb (640 x 480 x 24,
# so that F1's full-screen mode exists), timed from outside by the preloaded
# probes: no instrumentation in the program.
#   e2e_bench.sh BUILD_DIR WORK_DIR [RUNS]
# Prints "name value" lines:
#   startup_s            process start to the first presented frame, less the
#                        time the start question waits for its answer
#   rebuild_full_s       F1 in a window: last frame of the old window to the
#                        first frame in full screen
#   rebuild_window_s     F1 in full screen: back to a window
#   floor_startup_s floor_rebuild_full_s floor_rebuild_window_s
#                        the same for the floor viewer's set-up steps
#   fps_fill fps_wire    the viewer's presented frames per second
#   floor_fps_fill floor_fps_wire floor_fps_fill_tail
#                        the floor viewer's, on the same display
#   heap_* / floor_heap_*          allocations per frame, by module (see heap_summary)
# Medians over RUNS runs (default 5).
set -euo pipefail
build=$(cd "${1:?usage: e2e_bench.sh BUILD_DIR WORK_DIR [RUNS]}" && pwd)
work=${2:?usage: e2e_bench.sh BUILD_DIR WORK_DIR [RUNS]}
runs=${3:-5}
repo=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work/Data"
work=$(cd "$work" && pwd)
terrain=$work/Data/Terrain.raw
[ -e "$terrain" ] || "$build/tools/make_terrain" "$terrain" >/dev/null

viewer=$build/Zemt
floor=$build/bench/floor_viewer
swapProbe=$build/bench/libswap_probe.so
heapProbe=$build/bench/libheap_probe.so
measureSeconds=3

. "$repo/scripts/xvfb_session.sh"
. "$repo/scripts/names.sh"
trap end_session EXIT
start_xvfb 640x480x24
cd "$work"

# Starts a program with a probe preloaded into it alone (not into the
# launcher); ZEMT_START is the launcher's clock reading just before exec.
launch() {
  local probe=$1
  shift
  PROBE=$probe bash -c 'export ZEMT_START=$EPOCHREALTIME LD_PRELOAD=$PROBE; exec "$@"' launch "$@" \
    2>>"$work/stderr.log" &
  track_pid $!
  launched=$!
}

count_swaps() { if [ -e "$1" ]; then grep -c '^swap' "$1" || true; else echo 0; fi; }

# Waits until the log holds more than n swaps.
wait_swaps() {
  local log=$1 n=$2 deadline=$((SECONDS + 20))
  while [ "$(count_swaps "$log")" -le "$n" ]; do
    [ $SECONDS -lt $deadline ] || { echo "no frame presented (see $log)" >&2; return 1; }
    sleep 0.05
  done
}

answer_start_question() {
  local box
  box=$(find_window "^$start_question_pattern\$" 10) || { echo "the start question did not appear" >&2; return 1; }
  xdotool key --window "$box" Escape
}

quit_viewer() {
  local window
  window=$(find_window "$viewer_title_pattern" 5) && hold_key "$window" Escape
  wait "$launched" || true
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Start-up: start to the first swap, less every box's wait for its answer.
startup_of() {
  awk '$1 == "start" { start = $2 } $1 == "box" { box = $2 } $1 == "answered" { waited += $2 - box }
       $1 == "swap" { print $2 - start - waited; exit }' "$1"
}

# The n-th rebuild: from the last swap before the n-th destroy to the first
# swap after it, less any box's wait in between.
rebuild_of() {
  awk -v n="$2" '$1 == "destroy" { if (++seen == n) { inside = 1; waited = 0 } }
       inside && $1 == "box" { box = $2 } inside && $1 == "answered" { waited += $2 - box }
       $1 == "swap" { if (inside) { print $2 - last - waited; exit } last = $2 }' "$1"
}

# Swaps per second between two clock readings.
rate_between() {
  awk -v from="$2" -v to="$3" '$1 == "swap" && $2 >= from && $2 < to { n++ } END { printf "%.1f\n", n / (to - from) }' "$1"
}

startups=() fulls=() windows=() floorStartups=() floorFulls=() floorWindows=()
for run in $(seq "$runs"); do
  log=$work/swap-floor-setup-$run.log
  rm -f "$log"
  ZEMT_SWAP_LOG=$log launch "$swapProbe" "$floor" "$terrain" setup
  wait "$launched"
  floorStartups+=("$(startup_of "$log")")
  floorFulls+=("$(rebuild_of "$log" 1)")
  floorWindows+=("$(rebuild_of "$log" 2)")

  log=$work/swap-$run.log
  rm -f "$log"
  ZEMT_SWAP_LOG=$log launch "$swapProbe" "$viewer"
  answer_start_question
  wait_swaps "$log" 0
  sleep 1
  for rebuild in 1 2; do
    before=$(grep -c '^destroy' "$log" || true)
    hold_key "$(find_window "$viewer_title_pattern" 5)" F1
    deadline=$((SECONDS + 20))
    until awk -v n="$((before + 1))" '$1 == "destroy" { d++ } $1 == "swap" && d >= n { found = 1 } END { exit !found }' "$log"; do
      [ $SECONDS -lt $deadline ] || { echo "no frame after F1 (see $log)" >&2; exit 1; }
      sleep 0.05
    done
    sleep 1
  done
  quit_viewer
  startups+=("$(startup_of "$log")")
  fulls+=("$(rebuild_of "$log" 1)")
  windows+=("$(rebuild_of "$log" 2)")
done
echo "startup_s $(printf '%s\n' "${startups[@]}" | median)"
echo "rebuild_full_s $(printf '%s\n' "${fulls[@]}" | median)"
echo "rebuild_window_s $(printf '%s\n' "${windows[@]}" | median)"
echo "floor_startup_s $(printf '%s\n' "${floorStartups[@]}" | median)"
echo "floor_rebuild_full_s $(printf '%s\n' "${floorFulls[@]}" | median)"
echo "floor_rebuild_window_s $(printf '%s\n' "${floorWindows[@]}" | median)"

# Frame rates: rounds of the viewer (filled, then wireframe after Q) and
# the floor viewer (filled, wireframe, filled with a trailing point), one
# after the other, so that the machine's load falls on all alike; each is a
# warm-up second, then measureSeconds of frames; medians over the rounds.
rate_of_floor() {
  local log=$work/swap-floor.log
  rm -f "$log"
  ZEMT_SWAP_LOG=$log launch "$swapProbe" "$floor" "$terrain" "$@"
  wait_swaps "$log" 0
  sleep 1
  local from=$EPOCHREALTIME
  sleep "$measureSeconds"
  rate_between "$log" "$from" "$EPOCHREALTIME"
  wait "$launched" || true
}
fills=() wires=() floorFills=() floorWires=() floorTails=()
for run in $(seq "$runs"); do
  log=$work/swap-rate.log
  rm -f "$log"
  ZEMT_SWAP_LOG=$log launch "$swapProbe" "$viewer"
  answer_start_question
  wait_swaps "$log" 0
  sleep 1
  from=$EPOCHREALTIME; sleep "$measureSeconds"; to=$EPOCHREALTIME
  fills+=("$(rate_between "$log" "$from" "$to")")
  hold_key "$(find_window "$viewer_title_pattern" 5)" q
  sleep 1
  from=$EPOCHREALTIME; sleep "$measureSeconds"; to=$EPOCHREALTIME
  wires+=("$(rate_between "$log" "$from" "$to")")
  quit_viewer
  floorFills+=("$(rate_of_floor fill $((measureSeconds + 2)))")
  floorWires+=("$(rate_of_floor wire $((measureSeconds + 2)))")
  floorTails+=("$(rate_of_floor fill $((measureSeconds + 2)) tail)")
done
echo "fps_fill $(printf '%s\n' "${fills[@]}" | median)"
echo "fps_wire $(printf '%s\n' "${wires[@]}" | median)"
echo "floor_fps_fill $(printf '%s\n' "${floorFills[@]}" | median)"
echo "floor_fps_wire $(printf '%s\n' "${floorWires[@]}" | median)"
echo "floor_fps_fill_tail $(printf '%s\n' "${floorTails[@]}" | median)"

# Heap: 1,000 frames after 300 of warm-up, in the viewer and in the floor.
wait_heap_report() {
  local deadline=$((SECONDS + 60))
  until grep -q '^end' "$1" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || { echo "no heap report (see $1)" >&2; return 1; }
    sleep 0.2
  done
}
rm -f "$work/heap-viewer.log" "$work/heap-floor.log"
ZEMT_HEAP_LOG=$work/heap-viewer.log launch "$heapProbe" "$viewer"
answer_start_question
wait_heap_report "$work/heap-viewer.log"
quit_viewer
ZEMT_HEAP_LOG=$work/heap-floor.log launch "$heapProbe" "$floor" "$terrain" fill 60
wait_heap_report "$work/heap-floor.log"
kill "$launched" 2>/dev/null || true
wait "$launched" || true
"$repo/bench/heap_summary.sh" "$work/heap-viewer.log" "$viewer" | sed 's/^/heap_/'
"$repo/bench/heap_summary.sh" "$work/heap-floor.log" "$floor" | sed 's/^/floor_heap_/'
