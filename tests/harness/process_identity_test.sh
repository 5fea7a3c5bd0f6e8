#!/usr/bin/env bash
# The harness's process identity against real pid reuse: in a pid namespace
# of its own (unshare, as root), where the next pid can be chosen
# (ns_last_pid), a process and a session leader end and a later process gets
# their pid. running, viewer_leftovers and end_session must not take the
# later process for the first, and a session whose leader has gone is still
# the session while a process of it is left.
#
#   process_identity_test.sh
set -uo pipefail

if [ -z "${ZEMT_IN_PID_NAMESPACE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root for a pid namespace"; exit 77; }
  ZEMT_IN_PID_NAMESPACE=1 exec unshare --pid --fork --mount-proc "$0"
fi

# shellcheck source=viewer_session.sh
. "$(dirname "$0")/viewer_session.sh"

failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

isnt() { ! "$@"; }

# The next process gets the given pid. A start is counted in clock ticks;
# the system gives a pid out again only after the whole range, never within
# a tick, and neither does this.
next_pid_is() {
  sleep 0.05
  echo $(($1 - 1)) >/proc/sys/kernel/ns_last_pid
}

# A session of two sleeps, once both run; its leader's pid in $started.
start_session() {
  local deadline=$((SECONDS + 10))
  setsid bash -c 'sleep 1000 & exec sleep 1000' &
  started=$!
  until [ "$(pgrep -c -s "$started" -x sleep)" -eq 2 ]; do
    [ $SECONDS -lt $deadline ] || { echo "FAIL the session did not start"; exit 1; }
    sleep 0.05
  done
}

# Waits up to 10 s for the given command to print nothing.
until_empty() {
  local deadline=$((SECONDS + 10))
  while [ -n "$("$@")" ] && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
}

ended() {
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  ! [ -e "/proc/$1" ]
}

# A viewer ends; a later session leader gets its pid.
start_session
viewer_pid=$started
track_pid "$viewer_pid"
viewer_sessions+=("$viewer_pid")
check "the viewer's session is seen" [ "$(wc -w <<<"$(viewer_leftovers)")" -eq 2 ]
for pid in $(viewer_leftovers); do kill "$pid"; done
wait "$viewer_pid" 2>/dev/null
until_empty viewer_leftovers
check "the viewer's session has ended" [ -z "$(viewer_leftovers)" ]
next_pid_is "$viewer_pid"
start_session
later=$started
check "the later session leader has the viewer's pid" [ "$later" = "$viewer_pid" ]
check "running: the later process is not the viewer" isnt running "$viewer_pid"
check "viewer_leftovers: the later session is not the viewer's" [ -z "$(viewer_leftovers)" ]
later_start=$(process_start "$later")
end_session
check "end_session leaves the later process alone" [ "$(process_start "$later")" = "$later_start" ]
for pid in $(ps -o pid= -s "$later"); do kill "$pid"; done
wait

# A session whose leader has gone is the session while one of it is left.
start_session
leader=$started
track_pid "$leader"
ended "$leader"
check "a leftover of a session without its leader is seen" [ "$(wc -w <<<"$(viewer_leftovers "$leader")")" -eq 1 ]
for pid in $(viewer_leftovers "$leader"); do kill "$pid"; done
until_empty viewer_leftovers "$leader"
check "no leftover once it has ended" [ -z "$(viewer_leftovers "$leader")" ]

# A tracked process ends and its pid goes to another.
sleep 1000 &
tracked=$!
track_pid "$tracked"
ended "$tracked"
next_pid_is "$tracked"
sleep 1000 &
other=$!
check "the other process has the tracked one's pid" [ "$other" = "$tracked" ]
other_start=$(process_start "$other")
check "running: the other process is not the tracked one" isnt running "$tracked"
end_session
check "end_session leaves the other process alone" [ "$(process_start "$other")" = "$other_start" ]
kill "$other"
wait

echo "process identity: $failures failed"
[ "$failures" -eq 0 ]
