# Sourced by the scripts that run the real viewer on a private X server
# (tools/xvfb_session.sh, sourced here, starts and ends the server).
#   end_on_exit NAME DIR  on exit ends the viewer's session, the X server and
#                    every tracked pid, and removes DIR; a signal ends the
#                    script with "NAME: interrupted"
#   start_viewer DIR [ENV...]  starts the viewer in DIR in a session of its
#                    own (SDL shows its message boxes from a child), with the
#                    given env arguments (VAR=VALUE, -u VAR); sets viewer_pid;
#                    its output goes to DIR/viewer.out and DIR/viewer.err
#   running PID      true while PID exists and has not ended
#   wait_viewer_exit SECONDS  waits for the viewer's end, sets viewer_status
#   viewer_leftovers prints the pids still in the viewer's session
#   end_viewer_session  ends the viewer's session and the X server, by pid
#   viewable_windows REGEX  the ids of the viewable windows whose name matches
#   wait_named WINDOW_REGEX [SECONDS]  prints the id of a viewable window
#                    whose name matches, once there is one
#   wait_new_window OLD_ID  the viewer's window once it is not OLD_ID
#   answer_box CAPTION KEY [SECONDS]  answers the message box with that caption
#   wait_focus WINDOW  waits until the window has the keyboard focus and
#                    keys pressed in it are seen
#   press_in WINDOW KEY [SECONDS]  holds a key once the window has the focus
#   probe_field KEY  one figure of the soak probe's report (the file $report)
#   wait_frames COUNT SECONDS  waits until the viewer has presented COUNT
#                    frames (by the probe), else calls die
# Needs zemt (the viewer's path) to be set; viewer_wrapper (an array, empty
# unless set) is a command that runs the viewer, such as valgrind.

# shellcheck source=../tools/xvfb_session.sh
. "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb_session.sh"

readonly viewer_title_pattern='^Zemt\.exe - Debug v0\.1$'
# Seconds given to a window or box to appear.
readonly appear_seconds=15
viewer_pid=
viewer_status=
viewer_wrapper=()

end_on_exit() {
  session_dir=$2
  trap 'end_viewer_session; rm -rf "$session_dir"' EXIT
  # shellcheck disable=SC2064 # the name is fixed now
  trap "echo '$1: interrupted' >&2; exit 143" TERM INT HUP
}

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

# The session's processes first, as a child the viewer forked has no tracked
# pid; then the X server and the tracked pids; then by force whatever of the
# session outlived them.
end_viewer_session() {
  local pid
  if [ -n "$viewer_pid" ]; then
    for pid in $(viewer_leftovers); do
      kill "$pid" 2>/dev/null || true
    done
  fi
  end_session
  if [ -n "$viewer_pid" ]; then
    for pid in $(viewer_leftovers); do
      kill -9 "$pid" 2>/dev/null || true
    done
  fi
  viewer_pid=
}

# Anywhere in the tree: under a window manager the viewer's window is not
# top level.
viewable_windows() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null |
    awk -v re="$1" 'match($0, /"[^"]*"/) { name = substr($0, RSTART + 1, RLENGTH - 2); if (name ~ re) print $1 }'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && echo "$id"
  done
}

wait_named() {
  local deadline=$((SECONDS + ${2:-$appear_seconds})) ids
  while [ $SECONDS -lt $deadline ]; do
    ids=$(viewable_windows "$1")
    [ -n "$ids" ] && { echo "${ids%%$'\n'*}"; return 0; }
    running "$viewer_pid" || return 1
    sleep 0.05
  done
  return 1
}

# A rebuilt window has a new id.
wait_new_window() {
  local deadline=$((SECONDS + appear_seconds)) id
  while [ $SECONDS -lt $deadline ]; do
    for id in $(viewable_windows "$viewer_title_pattern"); do
      [ "$id" != "$1" ] && { echo "$id"; return 0; }
    done
    running "$viewer_pid" || return 1
    sleep 0.02
  done
  return 1
}

# A box's title is its caption.
answer_box() {
  local box
  box=$(wait_named "^$1\$" "${3:-$appear_seconds}") || return 1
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

probe_field() {
  awk -v key="$1" '{ for (i = 1; i < NF; i += 2) if ($i == key) print $(i + 1) }' "$report" 2>/dev/null
}

wait_frames() {
  local deadline=$((SECONDS + $2))
  until [ "$(probe_field frames)" -ge "$1" ] 2>/dev/null; do
    running "$viewer_pid" || die "the viewer ended while frames were awaited"
    [ $SECONDS -lt $deadline ] || die "stuck at $(probe_field frames) frames, waiting for $1"
    sleep 0.05
  done
}
