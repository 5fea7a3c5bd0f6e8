#!/usr/bin/env bash
# The viewer's keyboard as the window system moves the focus, with real
# input (xdotool) on private Xvfb servers under openbox, on a flat grey map,
# whose picture changes as its scale does:
#   held_up_across_minimise  Up held down while the window is minimised and
#                    restored, with the server's auto-repeat off (as on
#                    Wayland, where the compositor repeats nothing): the
#                    terrain goes on scaling once restored, and stops when
#                    Up is let go
#   escape_held_through_the_start_box  Escape held on the start question
#                    until the server's auto-repeat answers it (No), and
#                    still down as the window comes up and takes the focus:
#                    the viewer runs on; a press of Escape then ends it
#
#   run_keyboard.sh ZEMT IMAGE_STATS OUTPUT_DIR [CASE...]
#
# Prints one PASS or FAIL line a case; a failed case's pictures and logs are
# kept in OUTPUT_DIR/keyboard-failed/NAME.
set -uo pipefail

# shellcheck source=../harness/viewer_session.sh
. "$(dirname "$0")/../harness/viewer_session.sh"

unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# As in the end-to-end run: Mesa's driver, unloaded at exit, shows as leaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
viewer_wrapper=(setpriv --pdeathsig TERM)

begin_viewer_cases keyboard "$@"
readonly desktop=1024x768
readonly grey_height=200

terrain_of() { count_of terrain "$(grab "$1" "$2")"; }

# Whether two terrain pixel counts differ by more than the percentage of
# the larger: the plane grows, rises past the eye and fills the view from
# above, so its count is no measure of the scale, but it moves while the
# scale does.
differ() {
  local larger=$(($1 > $2 ? $1 : $2)) difference=$(($1 > $2 ? $1 - $2 : $2 - $1))
  [ $((difference * 100)) -gt $((larger * $3)) ]
}

# The viewer started on the grey map, its start question answered No, its
# window (in $window) drawn and with the keyboard focus.
windowed_viewer() {
  flat_map "$grey_height"
  start_viewer "$work"
  answer_box "$start_question_pattern" Escape || fail "no start question took Escape" || return 1
  window=$(wait_named "$viewer_title_pattern") || fail "no viewer window" || return 1
  wait_focus "$window" || fail "the window never got the keyboard focus" || return 1
}

case_held_up_across_minimise() {
  local window restored later released after
  start_openbox || return 1
  xset r off || fail "cannot turn the server's auto-repeat off" || return 1
  windowed_viewer || return 1
  xdotool keydown Up || fail "cannot press Up" || return 1
  sleep 0.3
  xdotool windowminimize "$window" || fail "xdotool could not minimise the window" || return 1
  sleep 1
  xdotool windowactivate "$window" 2>/dev/null || xdotool windowmap "$window"
  wait_focus "$window" || fail "the restored window never got the keyboard focus" || return 1
  restored=$(terrain_of "$window" restored)
  sleep 1
  later=$(terrain_of "$window" later)
  xdotool keyup Up
  differ "${restored:-0}" "${later:-0}" 5 ||
    fail "Up still held after the restore scales no more: terrain $restored, a second later $later" || return 1
  sleep 0.3
  released=$(terrain_of "$window" released)
  sleep 1
  after=$(terrain_of "$window" after)
  ! differ "${released:-0}" "${after:-0}" 1 ||
    fail "letting Up go did not stop the scaling: terrain $released, a second later $after" || return 1
  hold_key "$window" Escape 0.15
  expect_exit "after Escape" || return 1
  reason="terrain once restored $restored, a second later $later; let go $released, a second later $after; Escape status 0"
}

case_escape_held_through_the_start_box() {
  local box window
  start_openbox || return 1
  xset r on || fail "cannot turn the server's auto-repeat on" || return 1
  flat_map "$grey_height"
  start_viewer "$work"
  box=$(wait_named "^$start_question_pattern\$") || fail "no start question" || return 1
  wait_focus "$box" || fail "the start question never got the keyboard focus" || return 1
  xdotool keydown Escape || fail "cannot press Escape" || return 1
  window=$(wait_named "$viewer_title_pattern") || { xdotool keyup Escape; fail "no window while Escape is held"; return 1; }
  wait_focus "$window"
  sleep 0.5
  xdotool keyup Escape
  sleep 0.5
  running "$viewer_pid" || fail "Escape held from the start question ended the viewer (status $(wait "$viewer_pid"; echo $?))" || return 1
  [ -n "$(viewable_windows "$viewer_title_pattern")" ] || fail "the window has gone" || return 1
  press_in "$window" Escape 0.15 || fail "the window lost the keyboard focus" || return 1
  expect_exit "after a press of Escape" || return 1
  reason="the window stayed with Escape held into it; a press then: status 0"
}

run_case held_up_across_minimise "$desktop"
run_case escape_held_through_the_start_box "$desktop"
end_cases
