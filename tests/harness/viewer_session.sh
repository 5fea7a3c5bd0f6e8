# Sourced by the scripts that run the real viewer on a private X server
# (scripts/xvfb_session.sh, sourced here, starts and ends the server).
#   end_on_exit NAME DIR  on exit ends the viewer's session, the X server and
#                    every tracked pid, and removes DIR; a signal ends the
#                    script with "NAME: interrupted"
#   start_viewer DIR [ENV...]  starts the viewer in DIR in a session of its
#                    own (SDL shows its message boxes from a child), with the
#                    given env arguments (VAR=VALUE, -u VAR); sets viewer_pid;
#                    its output goes to DIR/viewer.out and DIR/viewer.err
#   running PID      true while PID exists and has not ended (and, if its
#                    start was noted, is still that process)
#   wait_viewer_exit SECONDS  waits for the viewer's end, sets viewer_status
#   viewer_leftovers [SESSION]  prints the pids still running in SESSION
#                    (the viewer's if not given), the session its leader's
#                    pid and noted start
#   end_viewer_session  ends the sessions of every viewer started (and any
#                    added to viewer_sessions) and the X server, by pid
#   viewable_windows REGEX  the ids of the viewable windows whose name matches
#   wait_named WINDOW_REGEX [SECONDS]  prints the id of a viewable window
#                    whose name matches, once there is one
#   wait_new_window OLD_ID  the viewer's window once it is not OLD_ID
#   answer_box CAPTION KEY [SECONDS]  answers the message box with that caption
#   wait_focus WINDOW  waits until the window has the keyboard focus and
#                    keys pressed in it are seen
#   press_in WINDOW KEY [SECONDS]  holds a key once the window has the focus
#   probe_field KEY  one figure of the viewer probe's report (the file $report)
#   wait_frames COUNT SECONDS  waits until the viewer has presented COUNT
#                    frames (by the probe), else calls die
# Cases, for the scripts that run a table of them:
#   begin_cases LABEL OUTPUT_DIR [CASE...]  a scratch folder, the clean-up on
#                    exit, and the cases chosen to run (none named: all)
#   begin_viewer_cases LABEL ZEMT IMAGE_STATS OUTPUT_DIR [CASE...]  the
#                    arguments of a script that runs such a table, then
#                    begin_cases
#   run_case NAME SCREEN [COMMAND...]  runs case_NAME (or COMMAND, for a row
#                    of a table), if chosen, in a fresh folder $work (with
#                    Data/) on a fresh Xvfb of SCREEN (WxH; - for none);
#                    prints PASS or FAIL with $reason; a failed case's files
#                    are kept in OUTPUT_DIR/LABEL-failed/NAME
#   begin_parallel WIDTH  the run_case calls up to end_parallel run WIDTH at
#                    a time, each in a subshell with its own server; their
#                    lines print in the order of the calls
#   end_cases        the summary line; exits non-zero if a case failed
#   fail REASON...   sets $reason and returns 1
#   expect_exit WHAT [STATUS] [SECONDS]  the viewer ends within SECONDS
#                    (exit_seconds if not given) with STATUS (0 if not
#                    given), leaving no process and no window
#   flat_map HEIGHT [FILE] [BYTES]  a map of one height, of the height
#                    file's size or BYTES, as FILE ($work/Data/Terrain.raw)
#   count_of KEY COUNTS  one figure of an image_stats line
#   grab WINDOW NAME [X Y W H]  the window's picture as $work/NAME.ppm, and
#                    its counts (of the region, if given)
#   wait_picture WINDOW NAME TEST [ARG...]  grabs until "TEST COUNTS ARG..."
#                    holds; prints the last counts; fails after 8 s
#   black_with_readout COUNTS  no terrain lit, the readout there
# Needs zemt (the viewer's path) to be set, and image_stats for pictures;
# viewer_wrapper (an array, empty unless set) is a command that runs the
# viewer, such as valgrind.

# shellcheck source=../../scripts/xvfb_session.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb_session.sh"
# shellcheck source=../../scripts/names.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/names.sh"

# Seconds given to a window or box to appear, and to the viewer to end.
readonly appear_seconds=15
readonly exit_seconds=10
viewer_pid=
viewer_status=
viewer_wrapper=()
viewer_sessions=()

end_on_exit() {
  session_dir=$2
  trap 'end_rows; end_viewer_session; rm -rf "$session_dir"' EXIT
  # shellcheck disable=SC2064 # the name is fixed now
  trap "echo '$1: interrupted' >&2; exit 143" TERM INT HUP
}

start_viewer() {
  local dir=$1
  shift
  (cd "$dir" && exec env "$@" setsid "${viewer_wrapper[@]}" "$zemt") >"$dir/viewer.out" 2>"$dir/viewer.err" &
  viewer_pid=$!
  viewer_sessions+=("$viewer_pid")
  track_pid "$viewer_pid"
}

running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${state:0:1}" != Z ] && same_process "$1"
}

wait_viewer_exit() {
  local deadline=$((SECONDS + $1))
  while running "$viewer_pid"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.05
  done
  wait "$viewer_pid" 2>/dev/null
  viewer_status=$?
}

# A zombie is not left running: it waits for a parent (init, once the
# viewer is gone) to reap it. A session's number is its leader's pid, which
# the system gives out again only once no process of the session is left: a
# later process with that pid means the session has gone, and every process
# of the session started after its leader.
viewer_leftovers() {
  local session=${1:-$viewer_pid} leader_start pid start
  [ -e "/proc/$session" ] && ! same_process "$session" && return 0
  leader_start=${pid_starts[$session]:-0}
  [ "$leader_start" != gone ] || leader_start=0
  for pid in $(ps -o pid=,stat= -s "$session" 2>/dev/null | awk '$2 !~ /^Z/ { print $1 }'); do
    start=$(process_start "$pid") && [ "$start" -ge "$leader_start" ] && printf '%s ' "$pid"
  done
}

# The sessions' processes first, as a child a viewer forked has no tracked
# pid; then the X server and the tracked pids; then by force whatever of the
# sessions outlived them.
end_viewer_session() {
  local pid session
  for session in "${viewer_sessions[@]}"; do
    for pid in $(viewer_leftovers "$session"); do
      kill "$pid" 2>/dev/null || true
    done
  done
  end_session
  for session in "${viewer_sessions[@]}"; do
    for pid in $(viewer_leftovers "$session"); do
      kill -9 "$pid" 2>/dev/null || true
    done
  done
  viewer_pid=
  viewer_sessions=()
}

# Anywhere in the tree: under a window manager the viewer's window is not
# top level.
viewable_windows() {
  local id
  for id in $(xwininfo -root -tree 2>/dev/null |
    awk -v re="$1" 'match($0, /"[^"]*"/) { name = substr($0, RSTART + 1, RLENGTH - 2); if (name ~ re) print $1 }'); do
    viewable "$id" && echo "$id"
  done
}

viewable() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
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

# A box's title is its caption. Each box is a short-lived X client of its
# own, and the X server hands a new client the ids a gone one had: the box
# that follows an answered one often has its window id. So the box is
# marked with a property before its key is pressed, and a box with that id
# but without the mark is another. A box that is viewable may not take keys
# yet (on a loaded machine): the key is pressed again while the marked box
# stays. A press again that finds the box gone came after an earlier press
# took.
readonly box_mark=ZEMT_ANSWERED
answer_box() {
  local box try mark=$$.$RANDOM
  box=$(wait_named "^$1\$" "${3:-$appear_seconds}") || return 1
  xprop -id "$box" -f "$box_mark" 8s -set "$box_mark" "$mark" 2>/dev/null || return 1
  for try in 1 2 3; do
    if ! xdotool key --window "$box" "$2" 2>/dev/null; then
      [ "$try" -gt 1 ] && ! marked_box_stays "$box" "$mark"
      return
    fi
    for _ in $(seq 40); do
      marked_box_stays "$box" "$mark" || return 0
      sleep 0.05
    done
  done
  return 1
}

marked_box_stays() {
  viewable "$1" && [ "$(xprop -id "$1" -notype "$box_mark" 2>/dev/null)" = "$box_mark = \"$2\"" ]
}

# The display's mode as WIDTHxHEIGHT.
screen_mode() {
  xrandr 2>/dev/null | sed -n '1s/.*current \([0-9]*\) x \([0-9]*\).*/\1x\2/p'
}

# The screen offers 640 x 480 besides its own size.
add_small_mode() {
  xrandr --newmode 640x480_test 25.175 640 656 752 800 480 490 492 525 2>/dev/null &&
    xrandr --addmode screen 640x480_test 2>/dev/null || fail "xrandr could not add a 640x480 mode"
}

# Waits for the mode $1; $2 names the moment in the failure.
wait_mode() {
  local deadline=$((SECONDS + appear_seconds))
  until [ "$(screen_mode)" = "$1" ]; do
    [ $SECONDS -lt $deadline ] || fail "$2: the screen is $(screen_mode), expected $1" || return 1
    sleep 0.05
  done
}

# openbox on the session's display, up once it names itself on the root
# window; it ends with the session.
start_openbox() {
  local deadline=$((SECONDS + appear_seconds))
  setpriv --pdeathsig TERM openbox --sm-disable >"$work/openbox.log" 2>&1 &
  track_pid $!
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    [ $SECONDS -lt $deadline ] || fail "openbox did not start" || return 1
    sleep 0.1
  done
}

# SDL takes the X focus a moment after the window maps, and its own keyboard
# focus some 200 ms after that; the layer drops keys that come before, as
# they reach no window. wait_focus returns once the window has had the X
# focus for key_settle_seconds.
readonly key_settle_seconds=0.3
wait_focus() {
  local deadline=$((SECONDS + appear_seconds))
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

# ---- cases ------------------------------------------------------------------

case_label=
case_failed_dir=
case_scratch=
chosen_cases=()
failed_cases=0
reason=
work=

begin_cases() {
  case_label=$1
  case_failed_dir=$2/${case_label// /-}-failed
  shift 2
  chosen_cases=("$@")
  case_scratch=$(mktemp -d "${TMPDIR:-/tmp}/zemt-${case_label// /-}.XXXXXX")
  end_on_exit "$case_label" "$case_scratch"
  rm -rf "$case_failed_dir"
}

begin_viewer_cases() {
  local label=$1
  shift
  [ $# -ge 3 ] || { echo "usage: $0 ZEMT IMAGE_STATS OUTPUT_DIR [CASE...]" >&2; exit 2; }
  zemt=$(realpath "$1")
  image_stats=$(realpath "$2")
  output_dir=$(realpath "$3")
  shift 3
  begin_cases "$label" "$output_dir" "$@"
}

run_case() {
  local name=$1
  if [ ${#chosen_cases[@]} -gt 0 ] && [[ " ${chosen_cases[*]} " != *" $name "* ]]; then
    return 0
  fi
  if [ "$parallel_width" -eq 0 ]; then
    run_case_here "$@"
    return
  fi
  while [ ${#row_pids[@]} -ge "$parallel_width" ]; do
    finish_first_row
  done
  # Traps are not inherited: a row ended from outside ends its own session.
  (
    trap 'end_viewer_session; exit 143' TERM INT HUP
    run_case_here "$@"
    [ "$failed_cases" -eq 0 ]
  ) >"$case_scratch/row-$name.out" 2>&1 &
  row_pids+=("$!")
  row_outputs+=("$case_scratch/row-$name.out")
}

run_case_here() {
  local name=$1 screen=$2 status kept
  shift 2
  [ $# -gt 0 ] || set -- "case_$name"
  reason=
  unset DISPLAY
  work=$(mktemp -d "$case_scratch/$name.XXXXXX")
  mkdir "$work/Data"
  if [ "$screen" != - ] && ! start_xvfb "${screen}x24"; then
    fail "Xvfb did not start"
    status=1
  else
    "$@"
    status=$?
  fi
  end_viewer_session
  if [ $status -eq 0 ]; then
    echo "PASS $name: $reason"
  else
    failed_cases=$((failed_cases + 1))
    echo "FAIL $name: $reason"
    kept=$case_failed_dir/$name
    mkdir -p "$case_failed_dir"
    find "$work/Data" -type f -size +64k -delete
    cp -r "$work" "$kept"
  fi
  rm -rf "$work"
}

parallel_width=0
row_pids=()
row_outputs=()

begin_parallel() {
  parallel_width=$1
}

finish_first_row() {
  wait "${row_pids[0]}" || failed_cases=$((failed_cases + 1))
  cat "${row_outputs[0]}"
  row_pids=("${row_pids[@]:1}")
  row_outputs=("${row_outputs[@]:1}")
}

end_parallel() {
  while [ ${#row_pids[@]} -gt 0 ]; do
    finish_first_row
  done
  parallel_width=0
}

# On exit: the rows still running, each ending its own session.
end_rows() {
  local pid
  for pid in "${row_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${row_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  row_pids=()
}

end_cases() {
  if [ $failed_cases -ne 0 ]; then
    echo "$case_label: $failed_cases case(s) failed; pictures and logs in $case_failed_dir"
    exit 1
  fi
  echo "$case_label: all cases passed"
}

fail() {
  reason=$*
  return 1
}

expect_exit() {
  local left seconds=${3:-$exit_seconds}
  wait_viewer_exit "$seconds" || fail "$1: the viewer still runs after ${seconds} s" || return 1
  [ "$viewer_status" -eq "${2:-0}" ] || fail "$1: exit status $viewer_status, expected ${2:-0}" || return 1
  left=$(viewer_leftovers)
  [ -z "$left" ] || fail "$1: processes left behind: $left" || return 1
  [ -z "${DISPLAY:-}" ] || [ -z "$(viewable_windows "$viewer_title_pattern")" ] ||
    fail "$1: the viewer's window is still there" || return 1
}

flat_map() {
  head -c "${3:-$map_bytes}" /dev/zero | tr '\0' "\\$(printf '%03o' "$1")" >"${2:-$work/Data/Terrain.raw}"
}

# ---- pictures ---------------------------------------------------------------

count_of() {
  sed -n "s/.*\\b$1=\\([0-9]*\\).*/\\1/p" <<<"$2"
}

grab() {
  local id=$1 file=$work/$2.ppm
  shift 2
  import -window "$id" -depth 8 "$file" 2>/dev/null || return 1
  "$image_stats" "$file" "$@"
}

wait_picture() {
  local id=$1 name=$2 test=$3 deadline=$((SECONDS + 8)) counts
  shift 3
  while :; do
    counts=$(grab "$id" "$name") && "$test" "$counts" "$@" && { echo "$counts"; return 0; }
    [ $SECONDS -lt $deadline ] || { echo "$counts"; return 1; }
    sleep 0.2
  done
}

black_with_readout() { [ "$(count_of terrain "$1")" -eq 0 ] && [ "$(count_of white "$1")" -ge 30 ]; }
