# Sourced by scripts that drive the viewer on a private X server.
# start_xvfb WxHxD   starts Xvfb on a free display (-displayfd), exports
#                    DISPLAY and XVFB_PID; end_session ends it and every
#                    process registered with track_pid, by pid. Xvfb also
#                    ends when this shell dies.
# A process is known by its pid and its start (process_start): once it has
# ended, the system gives its pid to a later process, which same_process
# tells apart, so that nothing ends or counts a process it never started.
# process_start PID  the process's start, in clock ticks since boot
# note_start PID     remembers the start of the process PID names now
# same_process PID   true while PID names the process noted (any, if none)
# find_window REGEX [SECONDS]  prints the id of the first top-level window
#                    whose name matches (the X tree as xwininfo shows it).
# hold_key WINDOW KEY [SECONDS] presses KEY, holds it, releases it: a press
#                    and release between two frames would not be seen.

session_pids=()
declare -gA pid_starts=()

# The 22nd field of /proc/PID/stat, counted after the name, which may hold
# spaces and parentheses.
process_start() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  read -r -a stat <<<"${stat##*) }"
  echo "${stat[19]}"
}

# A process that has already gone is noted as such: no later one is it.
note_start() { pid_starts[$1]=$(process_start "$1" || echo gone); }

same_process() {
  local start
  start=$(process_start "$1") || return 1
  [ "${pid_starts[$1]:-$start}" = "$start" ]
}

track_pid() {
  session_pids+=("$1")
  note_start "$1"
}

end_session() {
  local pid
  for pid in "${session_pids[@]}" ${XVFB_PID:+"$XVFB_PID"}; do
    same_process "$pid" && kill "$pid" 2>/dev/null
  done
  for pid in "${session_pids[@]}" ${XVFB_PID:+"$XVFB_PID"}; do
    for _ in $(seq 50); do same_process "$pid" || break; sleep 0.1; done
    same_process "$pid" && kill -9 "$pid" 2>/dev/null
  done
  session_pids=()
  XVFB_PID=
}

start_xvfb() {
  local screen=${1:-1024x768x24} fifo number
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # Ends with this shell even when the shell is killed outright (as CTest
  # does on a time-out), when no trap can run. -noreset: by default the
  # server resets whenever its last client leaves (each xwininfo a script
  # polls with), and drops a client that connects meanwhile.
  setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  note_start "$XVFB_PID"
  read -r -t 10 number <"$fifo" || { rm -f "$fifo"; echo "Xvfb did not start" >&2; return 1; }
  rm -f "$fifo"
  export DISPLAY=":$number"
}

find_window() {
  local pattern=$1 deadline=$((SECONDS + ${2:-10})) id
  while [ $SECONDS -lt "$deadline" ]; do
    id=$(xwininfo -root -children 2>/dev/null |
      awk -v re="$pattern" 'match($0, /"[^"]*"/) { name = substr($0, RSTART + 1, RLENGTH - 2); if (name ~ re) { print $1; exit } }')
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

hold_key() {
  xdotool keydown --window "$1" "$2"
  sleep "${3:-0.15}"
  # xdotool presses a key of the focused window on the server itself (XTEST).
  # When the press has closed or rebuilt the window, release it there too,
  # or the key stays down and auto-repeats.
  if xwininfo -id "$1" >/dev/null 2>&1; then
    xdotool keyup --window "$1" "$2" 2>/dev/null || true
  else
    xdotool keyup "$2" 2>/dev/null || true
  fi
}
