# Sourced by the robustness scripts that run the real viewer on a private X
# server (tools/xvfb_session.sh, sourced here, starts and ends the server).
#   start_viewer DIR [ENV...]  starts the viewer in DIR in a session of its
#                    own (SDL shows its message boxes from a child), with the
#                    given VAR=VALUE settings; sets viewer_pid; its output
#                    goes to DIR/viewer.out and DIR/viewer.err
#   running PID      true while PID exists and has not ended
#   wait_viewer_exit SECONDS  waits for the viewer's end, sets viewer_status
#   viewer_leftovers prints the pids still in the viewer's session
#   wait_named WINDOW_REGEX [SECONDS]  prints the id of a viewable window
#                    whose name matches, once there is one
#   wait_new_window OLD_ID  the viewer's window once it is not OLD_ID
#   answer_box CAPTION KEY [SECONDS]  answers the message box with that caption
#   wait_focus WINDOW  waits until the window has the keyboard focus and
#                    keys pressed in it are seen
#   press_in WINDOW KEY [SECONDS]  holds a key once the window has the focus
# Needs zemt (the viewer's path) to be set; viewer_wrapper (an array, empty
# unless set) is a command that runs the viewer, such as valgrind.

# shellcheck source=../../tools/xvfb_session.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/xvfb_session.sh"

readonly viewer_title_pattern='^Zemt\.exe - Debug v0\.1$'
viewer_pid=
viewer_status=
viewer_wrapper=()

start_viewer() {
  local dir=$1
  shift
  (cd "$dir" && exec env "$@" setsid "${viewer_wrapper[@]}" "$zemt") >"$dir/viewer.out" 2>"$dir/viewer.err" &
  viewer_pid=$!
  track_pid "$viewer_pid"
}

running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${state:0:1}" != Z ]
}

wait_viewer_exit() {
  local deadline=$((SECONDS + $1))
  while running "$viewer_pid"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
  wait "$viewer_pid"
  viewer_status=$?
}

viewer_leftovers() {
  pgrep -s "$viewer_pid" 2>/dev/null | tr '\n' ' '
}

# Ends the viewer's session by pid, children first (by the time end_session
# runs the leader may be gone and its children with no tracked pid).
end_viewer() {
  local pid
  [ -n "$viewer_pid" ] || return 0
  for pid in $(viewer_leftovers); do
    kill "$pid" 2>/dev/null || true
  done
}

viewable_windows() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null |
    awk -v re="$1" 'match($0, /"[^"]*"/) { name = substr($0, RSTART + 1, RLENGTH - 2); if (name ~ re) print $1 }'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done
}

wait_named() {
  local deadline=$((SECONDS + ${2:-15})) ids
  while [ $SECONDS -lt $deadline ]; do
    ids=$(viewable_windows "$1")
    [ -n "$ids" ] && { echo "${ids%%$'\n'*}"; return 0; }
    running "$viewer_pid" || return 1
    sleep 0.05
  done
  return 1
}

wait_new_window() {
  local deadline=$((SECONDS + 15)) id
  while [ $SECONDS -lt $deadline ]; do
    for id in $(viewable_windows "$viewer_title_pattern"); do
      [ "$id" != "$1" ] && { echo "$id"; return 0; }
    done
    running "$viewer_pid" || return 1
    sleep 0.02
  done
  return 1
}

answer_box() {
  local box
  box=$(wait_named "^$1\$" "${3:-15}") || return 1
  xdotool key --window "$box" "$2" 2>/dev/null
}

# SDL takes the X focus a moment after the window maps, and its own keyboard
# focus some 200 ms after that; the layer drops keys that come before, as
# they reach no window. wait_focus returns once the window has had the X
# focus for key_settle_seconds.
readonly key_settle_seconds=0.3
wait_focus() {
  local deadline=$((SECONDS + 5))
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(($1))" ]; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.02
  done
  sleep "$key_settle_seconds"
}

press_in() {
  wait_focus "$1" || return 1
  hold_key "$@" 2>/dev/null
}
