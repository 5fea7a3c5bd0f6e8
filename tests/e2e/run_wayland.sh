#!/usr/bin/env bash
# End-to-end run of the built viewer on Wayland itself (not through
# XWayland): weston nested in a private Xvfb, the viewer with DISPLAY unset.
# Keys go to weston's X window, which hands them to the focused client; the
# pictures are grabs of that window.
#   window       the start question answered No (zenity, SDL's only box on
#                Wayland): a window; Q switches to wireframe, Up grows the
#                terrain, F1 goes to full screen and back twice; Escape
#                status 0
#   full_screen  the start question answered Yes: full screen (SDL scales
#                the 640 x 480 picture to the output); Escape status 0
# weston draws no decorations and the layer asks SDL for none of its own,
# so the window has no close button to press.
#
#   run_wayland.sh ZEMT MAKE_TERRAIN IMAGE_STATS OUTPUT_DIR [CASE...]
#
# Writes OUTPUT_DIR/wayland-screenshot.png; a failed case's pictures and
# logs are kept in OUTPUT_DIR/wayland-failed/NAME.
set -uo pipefail

[ $# -ge 4 ] || { echo "usage: $0 ZEMT MAKE_TERRAIN IMAGE_STATS OUTPUT_DIR [CASE...]" >&2; exit 2; }
zemt=$(realpath "$1")
make_terrain=$(realpath "$2")
image_stats=$(realpath "$3")
output_dir=$(realpath "$4")
shift 4

# shellcheck source=../viewer_session.sh
. "$(dirname "$0")/../viewer_session.sh"

unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
readonly output_pixels=$((1024 * 768))
readonly socket=zemt-wayland
viewer_wrapper=(setpriv --pdeathsig TERM)
weston_window=

begin_cases wayland "$output_dir" "$@"
sample_map=$case_scratch/sample.raw

# weston on the case's Xvfb, with a private runtime folder for its socket.
start_weston() {
  local deadline=$((SECONDS + appear_seconds))
  runtime=$work/runtime
  mkdir -m 0700 "$runtime"
  XDG_RUNTIME_DIR=$runtime setpriv --pdeathsig TERM weston --backend=x11-backend.so \
    --socket="$socket" --width=1024 --height=768 --idle-time=0 --use-pixman \
    >"$work/weston.log" 2>&1 &
  track_pid $!
  until [ -S "$runtime/$socket" ] && weston_window=$(find_window '^Weston Compositor' 1); do
    [ $SECONDS -lt $deadline ] || fail "weston did not start" || return 1
    sleep 0.1
  done
}

start_on_wayland() {
  start_viewer "$work" -u DISPLAY WAYLAND_DISPLAY="$socket" XDG_RUNTIME_DIR="$runtime"
}

# A key pressed on weston's window (XTEST, once it has the X focus) reaches
# the focused Wayland client.
wayland_key() {
  xdotool windowfocus --sync "$weston_window" 2>/dev/null || return 1
  xdotool keydown "$1" 2>/dev/null && sleep "${2:-0.15}" && xdotool keyup "$1" 2>/dev/null
}

# The start question is a zenity of the viewer's session.
answer_question() {
  local deadline=$((SECONDS + appear_seconds))
  until pgrep -s "$viewer_pid" zenity >/dev/null; do
    running "$viewer_pid" || fail "the viewer ended before its question" || return 1
    [ $SECONDS -lt $deadline ] || fail "no start question (zenity)" || return 1
    sleep 0.05
  done
  # zenity takes the keyboard focus once its window is up.
  sleep 1
  wayland_key "$1" || fail "cannot press $1 on weston's window" || return 1
  deadline=$((SECONDS + appear_seconds))
  while pgrep -s "$viewer_pid" zenity >/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "$1 did not answer the start question" || return 1
    sleep 0.05
  done
}

# The corner pixel: black when the viewer covers the output, weston's panel
# otherwise.
corner_black() { [ "$("$image_stats" "$work/$2.ppm" at 4 4)" = "0 0 0" ]; }
full_screen() { corner_black "$1" "$2" && [ "$(count_of black "$1")" -ge $((output_pixels / 5)) ]; }
windowed() { ! corner_black "$1" "$2" && [ "$(count_of black "$1")" -ge 20000 ]; }
more_black() { [ "$(count_of black "$1")" -gt $(($3 * 11 / 10)) ]; }
less_black() { [ "$(count_of black "$1")" -lt $(($3 * 9 / 10)) ]; }

# wait_view NAME TEST [ARG...]: grabs weston's window as NAME until the test
# (given the counts, NAME and the arguments) holds.
wait_view() {
  local name=$1 test=$2 deadline=$((SECONDS + appear_seconds)) counts
  shift 2
  while :; do
    counts=$(grab "$weston_window" "$name") && "$test" "$counts" "$name" "$@" && { echo "$counts"; return 0; }
    running "$viewer_pid" || { echo "the viewer ended"; return 1; }
    [ $SECONDS -lt $deadline ] || { echo "$counts"; return 1; }
    sleep 0.2
  done
}

case_window() {
  local counts= filled wire= grown= round
  cp "$sample_map" "$work/Data/Terrain.raw"
  start_weston || return 1
  start_on_wayland
  answer_question Escape || return 1
  counts=$(wait_view window windowed) || fail "no window after No: $counts" || return 1
  convert "$work/window.ppm" "$output_dir/wayland-screenshot.png" || fail "cannot write the screenshot" || return 1
  filled=$(count_of black "$counts")

  wayland_key q || fail "cannot press Q" || return 1
  wire=$(wait_view wire more_black "$filled") || fail "Q did not switch to wireframe: black $filled, then $wire" || return 1
  wayland_key q || fail "cannot press Q" || return 1
  wait_view refilled less_black "$(count_of black "$wire")" >/dev/null || fail "a second Q did not fill again" || return 1

  wayland_key Up 1.0 || fail "cannot hold Up" || return 1
  grown=$(wait_view grown less_black "$filled") || fail "holding Up did not grow the terrain: black $filled, then $grown" || return 1

  for round in 1 2; do
    wayland_key F1 || fail "cannot press F1" || return 1
    wait_view "full$round" full_screen >/dev/null || fail "F1 $round did not go to full screen" || return 1
    wayland_key F1 || fail "cannot press F1" || return 1
    wait_view "back$round" windowed >/dev/null || fail "F1 $round did not come back to a window" || return 1
  done

  wayland_key Escape || fail "cannot press Escape" || return 1
  expect_exit "after Escape" || return 1
  reason="No: a window (black $filled), wireframe (black $(count_of black "$wire")), Up (black $(count_of black "$grown")), F1 to full screen and back twice; Escape status 0"
}

case_full_screen() {
  local counts
  cp "$sample_map" "$work/Data/Terrain.raw"
  start_weston || return 1
  start_on_wayland
  answer_question Return || return 1
  counts=$(wait_view full full_screen) || fail "no full screen after Yes: $counts" || return 1
  wayland_key Escape || fail "cannot press Escape" || return 1
  expect_exit "after Escape" || return 1
  reason="Yes: full screen (black $(count_of black "$counts")); Escape status 0"
}

"$make_terrain" "$sample_map" >/dev/null || { echo "FAIL: make_terrain could not write the sample map"; exit 1; }

run_case window 1024x768
run_case full_screen 1024x768

end_cases
