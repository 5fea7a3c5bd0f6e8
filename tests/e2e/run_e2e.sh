#!/usr/bin/env bash
# End-to-end run of the built viewer on private Xvfb servers, driven as a
# user would: the start question, the window, its pictures, the keys, closing
# it, a missing height file, no display at all, minimising under a window
# manager, on Wayland (weston nested in the Xvfb) the start question both
# ways, Q, Up and F1 there and back twice, and the table of desktops
# (openbox, fluxbox, i3, xfwm4; weston and mutter natively on Wayland;
# mutter's Xwayland), side by side. Each case runs in a fresh
# working directory with its own Data/Terrain.raw and its own X server, and
# prints one PASS or FAIL line.
#
# usage: run_e2e.sh ZEMT MAKE_TERRAIN SEND_DELETE_WINDOW IMAGE_STATS OUTPUT_DIR [CASE...]
#
# Writes OUTPUT_DIR/screenshot.png and OUTPUT_DIR/wayland-screenshot.png;
# the pictures and logs of a failed case are kept in
# OUTPUT_DIR/e2e-failed/NAME. Exits non-zero on any failure. Every process
# it starts is ended by its pid, also when the run is interrupted.
set -uo pipefail

[ $# -ge 5 ] || { echo "usage: $0 ZEMT MAKE_TERRAIN SEND_DELETE_WINDOW IMAGE_STATS OUTPUT_DIR [CASE...]" >&2; exit 2; }
zemt=$(realpath "$1")
make_terrain=$(realpath "$2")
send_delete_window=$(realpath "$3")
image_stats=$(realpath "$4")
output_dir=$(realpath "$5")
shift 5

# shellcheck source=../harness/viewer_session.sh
. "$(dirname "$0")/../harness/viewer_session.sh"

# Only the private X servers: never a desktop the run was started from.
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# No leak check of a sanitizer build of the viewer here (the last setting
# wins): closing the display unloads Mesa's driver, whose own allocations
# then show as leaks of an unknown module that no suppression can name. The
# tests on the twin check for leaks.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# The processes this script starts end with it even when it is killed
# outright (CTest's time-out), through the parent-death signal.
viewer_wrapper=(setpriv --pdeathsig TERM)

begin_cases e2e "$output_dir" "$@"
sample_map=$case_scratch/sample.raw

# ---- the viewer and its windows ----------------------------------------

# Answers a message box with a key (Return: the default button, Yes or OK;
# Escape: No).
expect_box() {
  answer_box "$1" "$2" || fail "no message box \"$1\" appeared and took $2"
}

# Holds a key down in the viewer's window, as a user types: once the window
# has the keyboard focus.
press_key() {
  press_in "$@" || fail "window $1 never got the keyboard focus"
}

# Sets the globals width, height, left, top from the window's geometry
# (width and height are the client area: the X window the viewer draws in).
read_geometry() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  width=$(awk '/^ *Width:/ { print $2 }' <<<"$info")
  height=$(awk '/^ *Height:/ { print $2 }' <<<"$info")
  left=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
  top=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
}

screen_size() {
  xwininfo -root | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }'
}

# Under a window manager: the frame it draws around the window, as
# "left, right, top, bottom" (empty without a window manager).
frame_extents() {
  xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/^_NET_FRAME_EXTENTS(CARDINAL) = //p'
}

# The decorations field of the window's Motif hints: 0x0 asks a window
# manager for none (SDL sets the hints only where a window manager runs).
motif_decorations() {
  xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/^_MOTIF_WM_HINTS([^)]*) = [^,]*, [^,]*, \([^,]*\),.*/\1/p'
}

fullscreen_state() {
  xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN
}

check_title() {
  local name
  name=$(xprop -id "$1" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([^)]*) = "\(.*\)"$/\1/p')
  [ "$name" = "$viewer_title" ] || fail "window title \"$name\", expected \"$viewer_title\""
}

# The windowed mode: a 640 x 480 client area inside a frame: the window
# manager's where one runs, else the layer's own, which puts the client off
# the screen's corner (the outer window is at 0, 0).
check_windowed() {
  local frame
  read_geometry "$1" || fail "cannot read the window's geometry" || return 1
  [ "${width}x${height}" = 640x480 ] || fail "client area ${width}x${height}, expected 640x480" || return 1
  ! fullscreen_state "$1" || fail "the window is in the full-screen state" || return 1
  frame=$(frame_extents "$1")
  if [ -n "$frame" ]; then
    [ "$frame" != "0, 0, 0, 0" ] || fail "the window manager drew no frame" || return 1
    [ "$(motif_decorations "$1")" != 0x0 ] || fail "the window asks for no decoration" || return 1
  else
    [ "$left+$top" != 0+0 ] || fail "the client area sits at the screen's corner, with no frame" || return 1
  fi
}

# Full screen: a window without decoration covering the whole 640 x 480
# screen.
check_fullscreen() {
  local frame
  read_geometry "$1" || fail "cannot read the window's geometry" || return 1
  [ "${width}x${height}+${left}+${top}" = "$(screen_size)+0+0" ] ||
    fail "window ${width}x${height}+${left}+${top} does not cover the $(screen_size) screen" || return 1
  frame=$(frame_extents "$1")
  [ -z "$frame" ] || [ "$frame" = "0, 0, 0, 0" ] || fail "the full-screen window has a frame: $frame" || return 1
  [ -z "$frame" ] || [ "$(motif_decorations "$1")" = 0x0 ] ||
    fail "the full-screen window asks for decoration" || return 1
}

# ---- pictures -----------------------------------------------------------

terrain_at_least() { [ "$(count_of terrain "$1")" -ge "$2" ]; }

# The readout "fps: ..." is white, near the upper-left corner: its raster
# position falls about 24 pixels from the left and 37 from the top.
check_readout() {
  local file=$1 corner rest
  corner=$("$image_stats" "$file" 0 0 200 60)
  rest=$(("$(count_of white "$("$image_stats" "$file")")" - "$(count_of white "$corner")"))
  [ "$(count_of white "$corner")" -ge 30 ] || fail "no white readout near the upper-left corner ($corner)" || return 1
  [ "$rest" -eq 0 ] || fail "$rest white pixels away from the readout" || return 1
}

# ---- cases --------------------------------------------------------------

use_sample_map() { cp "$sample_map" "$work/Data/Terrain.raw"; }


# Starts the viewer and answers its start question with a key.
start_and_answer() {
  start_viewer "$work"
  expect_box "$start_question_pattern" "$1" || return 1
}

case_no_display() {
  local started=$SECONDS
  use_sample_map
  start_viewer "$work" -u DISPLAY -u WAYLAND_DISPLAY
  expect_exit "without a display" 1 5 || return 1
  grep -qi display "$work/viewer.err" ||
    fail "no word about the display on stderr: \"$(head -c 200 "$work/viewer.err")\"" || return 1
  reason="ended in $((SECONDS - started)) s with status $viewer_status: $(head -n 1 "$work/viewer.err")"
}

# Answer No: a window; a crafted flat map at height 200 shows the grey
# 200 / 256 - 0.15 = 0.631 (161 of 255) across the middle of the picture,
# black sky above its far edge, the white readout; closed from the window
# manager's side with WM_DELETE_WINDOW.
case_window_and_close() {
  local id counts centre sky grey
  # Every sample at one height: a flat plane whose every pixel has one grey.
  flat_map 200
  start_and_answer Escape || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no window titled \"$viewer_title\" after No" || return 1
  check_title "$id" || return 1
  check_windowed "$id" || return 1
  counts=$(wait_picture "$id" flat terrain_at_least 50000) || fail "too little terrain: $counts" || return 1
  centre=$("$image_stats" "$work/flat.ppm" at 320 300)
  grey=${centre%% *}
  [ "$centre" = "$grey $grey $grey" ] && [ "$grey" -ge 158 ] && [ "$grey" -le 164 ] ||
    fail "terrain below the centre is \"$centre\", expected grey 161" || return 1
  sky=$("$image_stats" "$work/flat.ppm" at 320 100)
  [ "$sky" = "0 0 0" ] || fail "the sky above the terrain is \"$sky\", expected black" || return 1
  check_readout "$work/flat.ppm" || return 1
  "$send_delete_window" "$id" || fail "could not send WM_DELETE_WINDOW" || return 1
  expect_exit "after WM_DELETE_WINDOW" || return 1
  reason="640x480 client, grey $grey, readout, closed with status 0"
}

# The sample map: Q switches to wireframe and back, holding Up for a second
# grows the terrain; Escape ends the viewer.
case_keys() {
  local id filled wire refilled grown
  use_sample_map
  start_and_answer Escape || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no viewer window" || return 1
  filled=$(wait_picture "$id" filled terrain_at_least 20000) || fail "too little terrain: $filled" || return 1
  check_readout "$work/filled.ppm" || return 1
  convert "$work/filled.ppm" "$output_dir/screenshot.png" || fail "cannot write the screenshot" || return 1

  press_key "$id" q 0.15 || return 1
  sleep 0.3
  wire=$(grab "$id" wire) || fail "cannot grab the wireframe picture" || return 1
  [ "$(count_of terrain "$wire")" -lt $(($(count_of terrain "$filled") * 3 / 4)) ] ||
    fail "Q did not switch to wireframe: filled $filled, after Q $wire" || return 1
  check_readout "$work/wire.ppm" || return 1

  press_key "$id" q 0.15 || return 1
  refilled=$(wait_picture "$id" refilled terrain_at_least $(($(count_of terrain "$filled") * 9 / 10))) ||
    fail "a second Q did not switch back to filled: $refilled" || return 1

  press_key "$id" Up 1.0 || return 1
  sleep 0.3
  grown=$(grab "$id" grown) || fail "cannot grab after Up" || return 1
  [ "$(count_of terrain "$grown")" -gt $(($(count_of terrain "$refilled") * 11 / 10)) ] ||
    fail "holding Up did not grow the terrain: before $refilled, after $grown" || return 1

  press_key "$id" Escape 0.15 || return 1
  expect_exit "after Escape" || return 1
  reason="terrain pixels: filled $(count_of terrain "$filled"), wireframe $(count_of terrain "$wire"), after Up $(count_of terrain "$grown"); Escape status 0"
}

# Answer Yes on a 640 x 480 screen: full screen; F1 rebuilds it as a window
# (a new X window), F1 again as full screen; Escape ends the viewer.
case_fullscreen_f1() {
  local first second third
  use_sample_map
  start_and_answer Return || return 1
  first=$(wait_named "$viewer_title_pattern") || fail "no full-screen window after Yes" || return 1
  check_fullscreen "$first" || return 1
  wait_picture "$first" full terrain_at_least 20000 >/dev/null || fail "nothing drawn full screen" || return 1

  press_key "$first" F1 0.15 || return 1
  second=$(wait_new_window "$first") || fail "F1 did not rebuild the window" || return 1
  check_windowed "$second" || { reason="after F1: $reason"; return 1; }
  wait_picture "$second" window terrain_at_least 20000 >/dev/null || fail "nothing drawn after F1" || return 1

  press_key "$second" F1 0.15 || return 1
  third=$(wait_new_window "$second") || fail "a second F1 did not rebuild the window" || return 1
  check_fullscreen "$third" || { reason="after the second F1: $reason"; return 1; }
  wait_picture "$third" full2 terrain_at_least 20000 >/dev/null || fail "nothing drawn after the second F1" || return 1

  press_key "$third" Escape 0.15 || return 1
  expect_exit "after Escape" || return 1
  reason="full screen $first, window $second, full screen $third; Escape status 0"
}

# Answer Yes where the screen has no 640 x 480 mode: the "Vaxi GL" question;
# Yes goes on in a window.
case_refused_mode_yes() {
  local id
  use_sample_map
  start_and_answer Return || return 1
  expect_box 'Vaxi GL' Return || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no window after Yes to windowed mode" || return 1
  check_windowed "$id" || return 1
  wait_picture "$id" window terrain_at_least 20000 >/dev/null || fail "nothing drawn" || return 1
  press_key "$id" Escape 0.15 || return 1
  expect_exit "after Escape" || return 1
  reason="\"Vaxi GL\" Yes: 640x480 window; Escape status 0"
}

# No to the windowed-mode question: "Program Will Now Close." (caption
# "ERROR"), then the viewer ends with status 1 (a failed bring-up) and no
# window.
case_refused_mode_no() {
  use_sample_map
  start_and_answer Return || return 1
  expect_box 'Vaxi GL' Escape || return 1
  expect_box ERROR Return || return 1
  expect_exit "after \"Program Will Now Close.\"" 1 || return 1
  reason="\"Vaxi GL\" No, then \"ERROR\": status 1, no window"
}

# No height file: the "Error" box ("Height map couldn't be found"); after OK
# the viewer runs on a flat map at height 0, which is black: only the
# readout shows.
case_missing_map() {
  local id counts
  start_and_answer Escape || return 1
  expect_box Error Return || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no viewer window after the \"Error\" box" || return 1
  sleep 0.5
  counts=$(grab "$id" black) || fail "cannot grab the picture" || return 1
  [ "$(count_of terrain "$counts")" -eq 0 ] && [ "$(count_of other "$counts")" -eq 0 ] ||
    fail "the flat map at height 0 is not all black: $counts" || return 1
  check_readout "$work/black.ppm" || return 1
  press_key "$id" Escape 0.15 || return 1
  expect_exit "after Escape" || return 1
  reason="\"Error\" box, then a black terrain with the readout"
}

# Under openbox on a 640 x 480 screen: Yes gives a full-screen window without
# a frame, F1 a window with one; minimised, the viewer keeps running, and
# once restored it draws again.
case_window_manager() {
  local id counts full_frame window_frame
  start_openbox || return 1
  use_sample_map
  start_and_answer Return || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no full-screen window under openbox" || return 1
  check_fullscreen "$id" || return 1
  full_frame=$(frame_extents "$id")
  press_key "$id" F1 0.15 || return 1
  id=$(wait_new_window "$id") || fail "F1 did not rebuild the window under openbox" || return 1
  check_windowed "$id" || { reason="after F1: $reason"; return 1; }
  window_frame=$(frame_extents "$id")
  wait_picture "$id" before terrain_at_least 20000 >/dev/null || fail "nothing drawn under openbox" || return 1

  xdotool windowminimize "$id" || fail "xdotool could not minimise the window" || return 1
  sleep 1
  xwininfo -id "$id" | grep -q 'Map State: IsUnMapped' || fail "the window was not minimised" || return 1
  running "$viewer_pid" || fail "the viewer ended while minimised" || return 1
  xdotool windowactivate "$id" 2>/dev/null || xdotool windowmap "$id"
  [ -n "$(wait_named "$viewer_title_pattern" 5)" ] || fail "the window did not come back" || return 1
  counts=$(wait_picture "$id" after terrain_at_least 20000) || fail "nothing drawn after restoring: $counts" || return 1
  check_readout "$work/after.ppm" || return 1
  press_key "$id" Escape 0.15 || return 1
  expect_exit "after Escape" || return 1
  reason="full screen, frame ($full_frame); F1: window, frame ($window_frame); minimised and restored, drawing again; Escape status 0"
}

# ---- Wayland ---------------------------------------------------------------
# The viewer on Wayland itself (not through XWayland): weston nested in the
# case's Xvfb, the viewer with DISPLAY unset. Keys go to weston's X window,
# which hands them to the focused client; the pictures are grabs of that
# window. weston draws no decorations and the layer asks SDL for none of its
# own, so the window has no close button to press.

readonly output_pixels=$((1024 * 768))
readonly socket=zemt-wayland
weston_window=
runtime=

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

# The start question is a zenity of the viewer's session. On a loaded
# machine its window may come up, and take keys, only many seconds after
# the process starts (seen with all the desktops and the rest of the suite
# running): the key is pressed again, every few seconds, while it stays.
answer_question() {
  local deadline=$((SECONDS + appear_seconds)) try
  until pgrep -s "$viewer_pid" zenity >/dev/null; do
    running "$viewer_pid" || fail "the viewer ended before its question" || return 1
    [ $SECONDS -lt $deadline ] || fail "no start question (zenity)" || return 1
    sleep 0.05
  done
  # zenity takes the keyboard focus once its window is up.
  sleep 1
  for try in 1 2 3 4 5 6; do
    wayland_key "$1" || fail "cannot press $1 on the compositor's window" || return 1
    deadline=$((SECONDS + appear_seconds / 3))
    while pgrep -s "$viewer_pid" zenity >/dev/null; do
      [ $SECONDS -lt $deadline ] || continue 2
      sleep 0.05
    done
    return 0
  done
  fail "$1 did not answer the start question"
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

case_wayland_window() {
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

case_wayland_full_screen() {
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

# ---- desktops ----------------------------------------------------------------
# The viewer on each desktop of the table, as its users meet it: the start
# question, No: a window (with the desktop's frame and title bar where it
# draws them), Q and Up act, F1 to full screen and back, Escape: status 0;
# on i3 the workspace round trip in full screen; a second run closed with
# the desktop's close button where it has one, after moving the window by
# its title bar on Wayland. An X11 desktop runs on a 1024 x 768 Xvfb that
# also offers 640 x 480, so full screen switches the mode and the desktop's
# comes back; a Wayland one is nested in such an Xvfb, its output 1024 x 768,
# the viewer with DISPLAY unset (xwayland: on the compositor's Xwayland).
# Each desktop runs in a session of its own with its own HOME, XDG folders
# and runtime folder, and all of that session ends with the case. The
# desktops run side by side.
#
# The close button is pressed where the desktop has one and the pointer
# reaches it: weston's X11 window takes no pointer moved by XTEST reliably.
#
# name   how the viewer reaches it  its window  a second run closed by
readonly desktop_table=(
  "openbox  x11       framed  button"
  "fluxbox  x11       framed  button"
  "i3       x11       tiled   -"
  "xfwm4    x11       framed  button"
  "weston   wayland   framed  -"
  "mutter   wayland   framed  button"
  "xwayland xwayland  framed  button"
)
readonly desktop_mode=1024x768
desktop=
desktop_kind=
desktop_window=
desktop_display=
desktop_xauthority=

# The desktop's programs, in a session of their own (ended as a whole with
# the case), with their settings in the case's folder. Started as a plain
# command, the session's leader is the pid started.
start_in_session() {
  local home=$work/home
  mkdir -p "$home/config" "$home/cache" "$home/data" "$runtime"
  chmod 0700 "$runtime"
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$runtime" NO_AT_BRIDGE=1 \
    setsid setpriv --pdeathsig TERM "$@" >>"$work/desktop.log" 2>&1 &
  track_pid $!
  viewer_sessions+=("$!")
}

wait_for() {
  local what=$1 deadline=$((SECONDS + appear_seconds))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "$what did not start" || return 1
    sleep 0.1
  done
}

window_manager_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
compositor_up() { [ -S "$runtime/$socket" ] && weston_window=$(find_window "$1" 1); }
xwayland_up() {
  desktop_display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/desktop.log" | head -n 1)
  desktop_xauthority=$(find "$runtime" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -n 1)
  [ -n "$desktop_display" ] && [ -n "$desktop_xauthority" ] &&
    DISPLAY=$desktop_display XAUTHORITY=$desktop_xauthority xprop -root >/dev/null 2>&1
}

start_mutter() {
  MUTTER_DEBUG_DUMMY_MODE_SPECS=1024x768 start_in_session dbus-run-session -- \
    mutter --nested --wayland --wayland-display="$socket" "$@"
  wait_for mutter compositor_up '^mutter$'
}

start_desktop() {
  runtime=$work/runtime
  case $desktop in
  openbox) start_in_session openbox --sm-disable && wait_for openbox window_manager_up ;;
  fluxbox)
    mkdir -p "$work/home/.fluxbox"
    # No wallpaper: fluxbox would say in a box that it cannot set one.
    printf 'session.screen0.rootCommand:\nbackground: none\n' >"$work/home/.fluxbox/overlay"
    printf 'session.styleOverlay: %s\n' "$work/home/.fluxbox/overlay" >"$work/home/.fluxbox/init"
    start_in_session fluxbox && wait_for fluxbox window_manager_up ;;
  i3)
    printf 'font pango:monospace 8\n' >"$work/i3.config"
    start_in_session i3 -c "$work/i3.config" && wait_for i3 window_manager_up ;;
  xfwm4)
    # Its settings come from xfconfd over the session bus.
    start_in_session dbus-run-session -- xfwm4 --compositor=off --sm-client-disable &&
      wait_for xfwm4 window_manager_up ;;
  weston)
    start_in_session weston --backend=x11-backend.so --socket="$socket" --width=1024 \
      --height=768 --idle-time=0 --use-pixman && wait_for weston compositor_up '^Weston Compositor' ;;
  mutter) start_mutter --no-x11 ;;
  xwayland) start_mutter && wait_for Xwayland xwayland_up ;;
  esac
}

# The viewer's windows and boxes are X windows of DISPLAY (X11) or of the
# compositor's Xwayland.
on_viewer_display() {
  if [ "$desktop_kind" = xwayland ]; then
    DISPLAY=$desktop_display XAUTHORITY=$desktop_xauthority "$@"
  else
    "$@"
  fi
}

start_on_desktop() {
  case $desktop_kind in
  x11) start_viewer "$work" ;;
  wayland) start_on_wayland ;;
  xwayland)
    start_viewer "$work" -u WAYLAND_DISPLAY DISPLAY="$desktop_display" \
      XAUTHORITY="$desktop_xauthority" XDG_RUNTIME_DIR="$runtime" ;;
  esac
}

answer_start() {
  if [ "$desktop_kind" = wayland ]; then
    answer_question "$1"
  else
    on_viewer_display answer_box "$start_question_pattern" "$1" || fail "no start question took $1"
  fi
}

# A key for the viewer: on X11 in its window once it has the focus, else
# on the compositor's window.
desktop_key() {
  if [ "$desktop_kind" = x11 ]; then
    press_in "$desktop_window" "$1" "${2:-0.15}" || fail "window $desktop_window never got the keyboard focus"
  else
    wayland_key "$@" || fail "cannot press $1 on the compositor's window"
  fi
}

# The picture the viewer shows: its X window, or the compositor's output.
desktop_grab() {
  if [ "$desktop_kind" = x11 ]; then
    grab "$desktop_window" "$1"
  else
    grab "$weston_window" "$1"
  fi
}

wait_desktop_picture() {
  local name=$1 test=$2 deadline=$((SECONDS + appear_seconds)) counts
  shift 2
  while :; do
    counts=$(desktop_grab "$name") && "$test" "$counts" "$name" "$@" && { echo "$counts"; return 0; }
    running "$viewer_pid" || { echo "the viewer ended"; return 1; }
    [ $SECONDS -lt $deadline ] || { echo "$counts"; return 1; }
    sleep 0.2
  done
}

# Pictures compared: by the terrain of the viewer's X window, or by the
# black of the compositor's output (whose desktop may be grey).
some_terrain() { [ "$(count_of terrain "$1")" -ge 20000 ]; }
less_drawn() {
  if [ "$desktop_kind" = x11 ]; then
    [ "$(count_of terrain "$1")" -lt $(($(count_of terrain "$3") * 3 / 4)) ]
  else
    more_black "$1" "$2" "$(count_of black "$3")"
  fi
}
more_drawn() {
  if [ "$desktop_kind" = x11 ]; then
    [ "$(count_of terrain "$1")" -gt $(($(count_of terrain "$3") * 11 / 10)) ]
  else
    less_black "$1" "$2" "$(count_of black "$3")"
  fi
}
# On a compositor's output: the viewer's 640-pixel-wide client, or its
# picture across the whole output.
in_a_window() {
  local x y w h
  read -r x y w h <<<"$("$image_stats" "$work/$2.ppm" box)"
  [ "${w:-0}" -eq 640 ] && [ "$h" -le 480 ] && [ "$h" -ge 200 ]
}
output_covered() { [[ "$("$image_stats" "$work/$2.ppm" box)" == "0 0 1024 "* ]]; }

# On X11: the window in the desktop's frame, 640 x 480 unless the desktop
# tiles it; the mode the desktop's.
desktop_windowed() {
  local frame
  if [ "$desktop_kind" != x11 ]; then
    wait_desktop_picture "$1" in_a_window >/dev/null || fail "$1: no window on the compositor's output"
    return
  fi
  desktop_window=$(wait_named "$viewer_title_pattern") || fail "$1: no viewer window" || return 1
  read_geometry "$desktop_window" || fail "$1: cannot read the window's geometry" || return 1
  [ "$window_kind" = tiled ] || [ "${width}x${height}" = 640x480 ] ||
    fail "$1: client area ${width}x${height}, expected 640x480" || return 1
  ! fullscreen_state "$desktop_window" || fail "$1: the window is in the full-screen state" || return 1
  # i3 draws its title bar over a tiled window without telling its size.
  if [ "$window_kind" = tiled ]; then
    [ "$top" -gt 0 ] || fail "$1: no title bar over the tiled window (at $left, $top)" || return 1
  else
    frame=$(frame_extents "$desktop_window")
    [ -n "$frame" ] && [ "$frame" != "0, 0, 0, 0" ] || fail "$1: no frame drawn around the window (\"$frame\")" || return 1
  fi
  [ "$(screen_mode)" = "$desktop_mode" ] || fail "$1: the screen is $(screen_mode), expected $desktop_mode" || return 1
}

# Full screen: on X11 the 640 x 480 mode, the window covering it in the
# full-screen state; on Wayland the output covered.
desktop_full_screen() {
  local deadline=$((SECONDS + appear_seconds))
  if [ "$desktop_kind" != x11 ]; then
    wait_desktop_picture "$1" output_covered >/dev/null || fail "$1: the output is not covered"
    return
  fi
  desktop_window=$(wait_named "$viewer_title_pattern") || fail "$1: no viewer window" || return 1
  until [ "$(screen_mode)" = 640x480 ] && read_geometry "$desktop_window" &&
    [ "${width}x${height}+${left}+${top}" = 640x480+0+0 ] && fullscreen_state "$desktop_window"; do
    [ $SECONDS -lt $deadline ] ||
      fail "$1: screen $(screen_mode), window ${width}x${height}+${left}+${top}, state $(xprop -id "$desktop_window" _NET_WM_STATE 2>/dev/null)" || return 1
    sleep 0.1
  done
}

# F1 rebuilds the window; on X11 the new one has a new id.
desktop_f1() {
  local old=$desktop_window
  desktop_key F1 || return 1
  if [ "$desktop_kind" = x11 ]; then
    desktop_window=$(wait_new_window "$old") || fail "F1 did not rebuild the window" || return 1
  fi
}

# i3 hides the windows of another workspace: full screen and its mode must
# come back with the workspace.
i3_round_trip() {
  i3-msg workspace 2 >/dev/null || fail "i3-msg could not switch to workspace 2" || return 1
  wait_mode "$desktop_mode" "on workspace 2" || return 1
  i3-msg workspace 1 >/dev/null || fail "i3-msg could not switch back to workspace 1" || return 1
  desktop_full_screen "back on workspace 1"
}

# Where the close button is: on X11 the right end of the frame's title bar
# (every desktop of the table puts it there); on Wayland that of the title
# bar libdecor draws above the client (24 pixels high).
close_button() {
  local frame box
  if [ "$desktop_kind" = x11 ]; then
    frame=$(frame_extents "$desktop_window")
    read_geometry "$desktop_window" || return 1
    IFS=', ' read -r _ frame_right frame_top _ <<<"$frame"
    echo "$((left + width + frame_right - 12)) $((top - frame_top / 2 - 1))"
  else
    box=$(client_box "$1") || return 1
    read -r x y w _ <<<"$box"
    echo "$((x + w - 16)) $((y - 12))"
  fi
}

client_box() {
  local box
  desktop_grab "$1" >/dev/null || return 1
  box=$("$image_stats" "$work/$1.ppm" box)
  [ -n "$box" ] && echo "$box"
}

# The pointer moved on the case's Xvfb (where a compositor's window sits at
# the corner), and a click there.
pointer_to() { xdotool mousemove --sync "$1" "$2" && sleep 0.1; }
click_at() { pointer_to "$1" "$2" && xdotool click 1; }

# On Wayland the title bar (libdecor's: near-black with grey text, 24 pixels
# over the client) moves the window when dragged.
drag_title_bar() {
  local box x y w moved deadline=$((SECONDS + appear_seconds))
  box=$(client_box before-move) || fail "no window on the compositor's output" || return 1
  read -r x y w _ <<<"$box"
  [ "$(count_of terrain "$("$image_stats" "$work/before-move.ppm" "$x" $((y - 24)) "$w" 24)")" -ge 300 ] ||
    fail "no title bar over the window at $box" || return 1
  # The compositor's window fills the screen; one step at a time, each
  # motion seen before the next.
  pointer_to $((x + 100)) $((y - 12)) && xdotool mousedown 1 && sleep 0.3 &&
    pointer_to $((x + 130)) $((y + 8)) && pointer_to $((x + 160)) $((y + 28)) && sleep 0.3 &&
    xdotool mouseup 1 || fail "xdotool could not drag the title bar" || return 1
  # Moved, and settled there.
  until moved=$(client_box after-move) && [ "$moved" != "$box" ] && sleep 0.3 &&
    [ "$(client_box settled)" = "$moved" ]; do
    [ $SECONDS -lt $deadline ] || fail "dragging the title bar did not move the window from $box" || return 1
    sleep 0.2
  done
  moved_by="$box to $moved"
}

desktop_case() {
  local filled wire grown button moved_by='' desktop_round_trip=''
  desktop=$1 desktop_kind=$2 window_kind=$3 closed_by=$4
  cp "$sample_map" "$work/Data/Terrain.raw"
  if [ "$desktop_kind" = x11 ]; then
    add_small_mode || return 1
  fi
  start_desktop || return 1
  start_on_desktop
  answer_start Escape || return 1
  desktop_windowed "after No" || return 1
  filled=$(wait_desktop_picture filled some_terrain) || fail "nothing drawn after No: $filled" || return 1
  desktop_key q || return 1
  wire=$(wait_desktop_picture wire less_drawn "$filled") ||
    fail "Q did not switch to wireframe: filled $filled, then $wire" || return 1
  desktop_key q || return 1
  wait_desktop_picture refilled more_drawn "$wire" >/dev/null ||
    fail "a second Q did not fill again" || return 1
  desktop_key Up 1.0 || return 1
  grown=$(wait_desktop_picture grown more_drawn "$filled") ||
    fail "holding Up did not grow the terrain: filled $filled, then $grown" || return 1
  desktop_f1 || return 1
  desktop_full_screen "after F1" || return 1
  if [ "$desktop" = i3 ]; then
    i3_round_trip || return 1
    desktop_round_trip=" (through workspace 2 and back)"
  fi
  desktop_f1 || return 1
  desktop_windowed "after F1 again" || return 1
  wait_desktop_picture drawn some_terrain >/dev/null || fail "nothing drawn after F1 again" || return 1
  desktop_key Escape || return 1
  expect_exit "after Escape" || return 1
  if [ "$desktop_kind" = x11 ]; then
    [ "$(screen_mode)" = "$desktop_mode" ] || fail "after Escape the screen is $(screen_mode)" || return 1
  fi
  reason="No: a $window_kind window, Q, Up, F1 full screen$desktop_round_trip and back, Escape status 0"
  [ "$closed_by" = button ] || return 0

  # A second run, closed with the desktop's close button.
  start_on_desktop
  answer_start Escape || return 1
  desktop_windowed "second run" || return 1
  wait_desktop_picture second some_terrain >/dev/null || fail "nothing drawn in the second run" || return 1
  if [ "$desktop_kind" = wayland ]; then
    drag_title_bar || return 1
  fi
  button=$(close_button pressed) || fail "cannot find the close button" || return 1
  # shellcheck disable=SC2086 # the button's x and y
  click_at $button || fail "xdotool could not click at $button" || return 1
  expect_exit "after the close button at $button" || return 1
  reason="$reason; ${moved_by:+moved $moved_by; }close button status 0"
}

# A session bus of the desktop's starts the services it activates (xfwm4's
# xfconfd) in sessions of their own: they are ended as children of the
# sessions' processes, while these still run.
end_activated_services() {
  local session member child
  for session in "${viewer_sessions[@]}"; do
    for member in $(viewer_leftovers "$session"); do
      for child in $(ps -o pid= --ppid "$member" 2>/dev/null); do
        [ "$(ps -o sid= -p "$child" 2>/dev/null | tr -d ' ')" = "$session" ] || kill "$child" 2>/dev/null || true
      done
    done
  done
}

# mutter's Xwayland takes two display numbers of its own, whose lock files
# and sockets outlive it when its session is ended; they go once no server
# holds them.
remove_xwayland_locks() {
  local number pid
  for number in $(sed -n 's/.*Using public X11 display :\([0-9]*\), (using :\([0-9]*\) .*/\1 \2/p' \
    "$work/desktop.log" 2>/dev/null | head -n 1); do
    [ -e "/tmp/.X$number-lock" ] || continue
    pid=$(tr -d ' ' <"/tmp/.X$number-lock")
    # Xwayland may end a moment after its session.
    for _ in $(seq 50); do
      [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && continue
    rm -f "/tmp/.X$number-lock" "/tmp/.X11-unix/X$number"
  done
}

# Each desktop's case runs in a subshell of its own, which ends its own
# session on a signal; their lines come in the table's order. A runner is
# tracked (and so ended with the script) only until it has been waited for.
run_desktop_cases() {
  local row name i pid kept
  local -a runners=() names=()
  for row in "${desktop_table[@]}"; do
    read -r name _ <<<"$row"
    # shellcheck disable=SC2086 # the row's words are the arguments
    eval "case_desktop_$name() { desktop_case $row; local status=\$?; end_activated_services; end_viewer_session; remove_xwayland_locks; return \$status; }"
    (
      session_pids=() viewer_sessions=() XVFB_PID='' failed_cases=0
      trap 'end_viewer_session; exit 143' TERM
      run_case "desktop_$name" 1024x768
      exit "$failed_cases"
    ) >"$case_scratch/desktop_$name.out" 2>&1 &
    runners+=("$!")
    names+=("$name")
    track_pid "$!"
  done
  for i in "${!runners[@]}"; do
    wait "${runners[$i]}" || failed_cases=$((failed_cases + 1))
    kept=()
    for pid in "${session_pids[@]}"; do
      [ "$pid" = "${runners[$i]}" ] || kept+=("$pid")
    done
    session_pids=("${kept[@]}")
    cat "$case_scratch/desktop_${names[$i]}.out"
  done
}

"$make_terrain" "$sample_map" >/dev/null || { echo "FAIL: make_terrain could not write the sample map"; exit 1; }

run_case no_display -
run_case window_and_close 1024x768
run_case keys 1024x768
run_case fullscreen_f1 640x480
run_case refused_mode_yes 1024x768
run_case refused_mode_no 1024x768
run_case missing_map 1024x768
run_case window_manager 640x480
run_case wayland_window 1024x768
run_case wayland_full_screen 1024x768
run_desktop_cases

end_cases
