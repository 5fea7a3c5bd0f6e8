#!/usr/bin/env bash
# The real viewer run as a session manager, a launcher or a closed terminal
# would run it, each case on its own private Xvfb. The full-screen cases get
# a real 640 x 480 mode on a 1024 x 768 screen, so that full screen really
# switches the mode, and check with xrandr that the desktop's comes back.
#   signal_NAME           one row for each signal whose default action
#                         ends a process and that a handler can catch (the
#                         set derived here, real-time signals included), in
#                         full screen: SIGINT, SIGTERM, SIGHUP (a closed
#                         terminal) and SIGQUIT are a close request, status
#                         0; any other ends the viewer by it; either way the
#                         desktop's mode comes back and its record on the
#                         root window goes
#   logout_term_hup       SIGTERM and SIGHUP at once, as a logout sends
#                         them, in full screen: one close request, status 0,
#                         the mode back, no record left
#   logout_hup_term       the same the other way round
#   ignored_at_launch     started with SIGHUP, SIGUSR1 and SIGRTMIN+2
#                         ignored (as nohup does): they leave it running in
#                         full screen; SIGTERM then quits it, status 0
#   record_of_another_height  a record left by a viewer killed outright
#                         (SIGKILL) for 640 x 480, the screen since switched
#                         to 640 x 400: that is the desktop's mode a later
#                         full-screen viewer brings back, not the recorded
#   signals_at_a_box      full screen, map missing, at the "Error" box:
#                         SIGTERM is a pending close request, SIGINT then
#                         ends the viewer within 2 s; mode restored, no box
#                         left
#   signals_in_a_read     full screen, the map a FIFO whose writer never
#                         writes (the loader blocks reading): SIGTERM, then
#                         SIGTERM ends it within 2 s, mode restored
#   fifo_map              the map a FIFO with no writer: no hang, no box, a
#                         flat map; Escape status 0
#   term_at_start_box     SIGTERM at the start question (nothing to close):
#                         the viewer ends by it and its box with it
#   kill_at_a_box         SIGKILL at the "Error" box: the box goes too
#   sigchld_ignored       started with SIGCHLD ignored: one start question,
#                         and its No gives a window, not full screen
#   two_viewers_first_quits_first   two full-screen viewers, the first one
#                         quits first: the desktop's mode after both
#   two_viewers_second_quits_first  the same, the second one quits first:
#                         the desktop's mode once it has quit
#   descriptor_limit      ulimit -n 4: the real reason on stderr, not "no
#                         display"; status 1 (a failure)
#   term_in_a_rebuild_to_full_screen  SIGTERM between the two windows of
#                         an F1 rebuild, the mode already asked for: a close
#                         request the new window takes; status 0, mode back
#   term_in_a_rebuild_to_window  the same leaving full screen, the mode
#                         already back and nothing to close: the viewer
#                         ends by it, the desktop's mode kept
# The signal rows run in parallel, each on its own server. The rebuild cases hold the gap between the two windows open with the
# viewer probe (PROBE, tests/robustness/viewer_probe.cpp).
# A dead DISPLAY is a case of the bad-input runs; no display at all and
# "Program Will Now Close." are cases of the end-to-end run.
#
#   run_hostile.sh ZEMT IMAGE_STATS OUTPUT_DIR PROBE [CASE...]
#
# Prints one PASS or FAIL line a case; a failed case's pictures and logs are
# kept in OUTPUT_DIR/hostile-runs-failed/NAME.
set -uo pipefail

# shellcheck source=../harness/viewer_session.sh
. "$(dirname "$0")/../harness/viewer_session.sh"

[ $# -ge 4 ] || { echo "usage: $0 ZEMT IMAGE_STATS OUTPUT_DIR PROBE [CASE...]" >&2; exit 2; }
probe=$(realpath "$4")
begin_viewer_cases "hostile runs" "$1" "$2" "$3" "${@:5}"
readonly desktop=1024x768
# A second signal must end a stuck viewer within about a second.
readonly end_seconds=2
# A test runner may start this script with SIGINT and SIGQUIT ignored, which
# the viewer would inherit and rightly leave alone.
readonly signals_as_usual=(perl -e '$SIG{INT} = $SIG{QUIT} = "DEFAULT"; exec @ARGV or die')
viewer_wrapper=("${signals_as_usual[@]}")


expect_desktop_mode() {
  [ "$(screen_mode)" = "$desktop" ] || fail "$1: the screen stays at $(screen_mode), expected $desktop" || return 1
}

# Starts the viewer in DIR in full screen and waits for the mode switch.
start_full_screen() {
  local dir=$1
  shift
  start_viewer "$dir" "$@"
  answer_box "$start_question_pattern" Return || fail "no start question" || return 1
  wait_mode 640x480 "after Yes" || return 1
}

# Sends a signal and expects the viewer to end within the given seconds.
signal_and_expect() {
  local signal=$1 seconds=$2 status=$3 started=$SECONDS left
  kill "-$signal" "$viewer_pid"
  wait_viewer_exit "$seconds" || fail "still running ${seconds} s after SIG$signal" || return 1
  [ "$viewer_status" -eq "$status" ] ||
    fail "SIG$signal: exit status $viewer_status, expected $status" || return 1
  left=$(viewer_leftovers)
  [ -z "$left" ] || fail "SIG$signal: processes left behind: $left" || return 1
  ended_in=$((SECONDS - started))
}

# A stuck viewer in full screen: the first signal a pending close request,
# the second its end within end_seconds, with the desktop's mode back.
pending_then_ended() {
  kill "-$1" "$viewer_pid"
  sleep 0.5
  running "$viewer_pid" || fail "the first signal (SIG$1) ended the stuck viewer" || return 1
  signal_and_expect "$2" "$end_seconds" "$3" || return 1
  expect_desktop_mode "after SIG$1, SIG$2" || return 1
}

expect_no_record() {
  [ -z "$(xprop -root _ZEMT_DESKTOP_MODE 2>/dev/null | grep CARDINAL)" ] ||
    fail "$1: the desktop's mode is still recorded on the root window" || return 1
}

# The sanitizers' own handlers for the fault signals stand aside, so that
# the viewer's handle them as in a plain build.
readonly fault_handlers_off="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"

start_full_screen_on_a_map() {
  add_small_mode || return 1
  flat_map 200
  start_full_screen "$work" "$fault_handlers_off" || return 1
  wait_named "$viewer_title_pattern" >/dev/null || fail "no full-screen window" || return 1
}

# The signals whose default action ends a process and that a handler can
# catch: each sent to a child of its own, which ends by it, stops, or lives
# on and exits.
ending_signals() {
  perl -MPOSIX -e '
    my %child;
    for my $number (1 .. SIGRTMAX) {
      my $pid = fork // die "fork: $!";
      if ($pid == 0) {
        sigaction($number, POSIX::SigAction->new(sub {})) or POSIX::_exit(3);
        sigaction($number, POSIX::SigAction->new("DEFAULT"));
        kill $number, $$;
        POSIX::_exit(0);
      }
      $child{$pid} = $number;
    }
    my @ending;
    for my $pid (keys %child) {
      waitpid $pid, WUNTRACED;
      my $status = ${^CHILD_ERROR_NATIVE};
      if (WIFSTOPPED($status)) { kill "KILL", $pid; waitpid $pid, 0; next }
      push @ending, $child{$pid} if WIFSIGNALED($status) && WTERMSIG($status) == $child{$pid};
    }
    print join(" ", sort { $a <=> $b } @ending), "\n";'
}

# SIGNAL (a name) in full screen ends the viewer with STATUS.
signal_in_full_screen() {
  start_full_screen_on_a_map || return 1
  signal_and_expect "$1" "$exit_seconds" "$2" || return 1
  expect_desktop_mode "after SIG$1" || return 1
  expect_no_record "after SIG$1" || return 1
  reason="SIG$1 in full screen: status $viewer_status, the screen back at $(screen_mode)"
}

# Signals sent at once, as a logout does: one close request.
logout() {
  local signal
  start_full_screen_on_a_map || return 1
  for signal in "$@"; do
    kill "-$signal" "$viewer_pid"
  done
  expect_exit "after SIG$1 and SIG$2 at once" || return 1
  expect_desktop_mode "after SIG$1 and SIG$2" || return 1
  expect_no_record "after SIG$1 and SIG$2" || return 1
  reason="SIG$1 and SIG$2 at once: status 0, the screen back at $(screen_mode)"
}

case_logout_term_hup() { logout TERM HUP; }
case_logout_hup_term() { logout HUP TERM; }

case_ignored_at_launch() {
  local signal
  viewer_wrapper=(bash -c 'trap "" HUP USR1 RTMIN+2 && exec "$@"' - "${signals_as_usual[@]}")
  start_full_screen_on_a_map || return 1
  viewer_wrapper=("${signals_as_usual[@]}")
  for signal in HUP USR1 RTMIN+2; do
    kill "-$signal" "$viewer_pid"
  done
  sleep 0.5
  running "$viewer_pid" || fail "a signal ignored at launch ended the viewer" || return 1
  [ "$(screen_mode)" = 640x480 ] || fail "the screen left full screen: $(screen_mode)" || return 1
  signal_and_expect TERM "$exit_seconds" 0 || return 1
  expect_desktop_mode "after SIGTERM" || return 1
  reason="SIGHUP, SIGUSR1, SIGRTMIN+2 ignored at launch left it in full screen; SIGTERM status 0"
}

case_record_of_another_height() {
  start_full_screen_on_a_map || return 1
  kill -KILL "$viewer_pid"
  wait_viewer_exit "$exit_seconds" || fail "still running after SIGKILL" || return 1
  [ -n "$(xprop -root _ZEMT_DESKTOP_MODE 2>/dev/null | grep CARDINAL)" ] ||
    fail "no record left by the viewer killed outright" || return 1
  xrandr --newmode 640x400_test 25.175 640 656 752 800 400 412 414 449 2>/dev/null &&
    xrandr --addmode screen 640x400_test 2>/dev/null &&
    xrandr --output screen --mode 640x400_test 2>/dev/null || fail "xrandr could not switch to 640x400" || return 1
  wait_mode 640x400 "after xrandr" || return 1
  start_full_screen "$work" || return 1
  wait_named "$viewer_title_pattern" >/dev/null || fail "no full-screen window" || return 1
  signal_and_expect TERM "$exit_seconds" 0 || return 1
  [ "$(screen_mode)" = 640x400 ] || fail "the screen is at $(screen_mode), not back at 640x400" || return 1
  reason="a record for 640x480 on a 640x400 desktop was passed over: the screen back at 640x400"
}

case_signals_at_a_box() {
  add_small_mode || return 1
  start_full_screen "$work" || return 1
  wait_named '^Error$' >/dev/null || fail "no \"Error\" box for the missing map" || return 1
  pending_then_ended TERM INT 130 || return 1
  [ -z "$(viewable_windows '^Error$')" ] || fail "the \"Error\" box outlived the viewer" || return 1
  reason="SIGTERM pending at the box, SIGINT ended it in ${ended_in} s with status 130; the screen back at $(screen_mode), no box"
}

case_signals_in_a_read() {
  add_small_mode || return 1
  mkfifo "$work/Data/Terrain.raw"
  # Opened for writing once the viewer opens it, and never written.
  sleep 600 >"$work/Data/Terrain.raw" &
  track_pid $!
  start_full_screen "$work" || return 1
  wait_named "$viewer_title_pattern" >/dev/null || fail "no full-screen window" || return 1
  pending_then_ended TERM TERM 143 || return 1
  reason="blocked reading the FIFO: the second SIGTERM ended it in ${ended_in} s with status 143; the screen back at $(screen_mode)"
}

case_fifo_map() {
  local id counts
  mkfifo "$work/Data/Terrain.raw"
  start_viewer "$work"
  answer_box "$start_question_pattern" Escape || fail "no start question" || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no window: the viewer hangs on the FIFO" || return 1
  counts=$(wait_picture "$id" fifo black_with_readout) || fail "not a flat black map with the readout: $counts" || return 1
  [ -z "$(viewable_windows '^Error$')" ] || fail "an \"Error\" box for a FIFO" || return 1
  press_in "$id" Escape || fail "the window never got the focus" || return 1
  expect_exit "after Escape" || return 1
  reason="a FIFO without a writer reads as empty: flat map, no box; Escape status 0"
}

case_term_at_start_box() {
  start_viewer "$work"
  wait_named "$start_question_pattern" >/dev/null || fail "no start question" || return 1
  signal_and_expect TERM "$end_seconds" 143 || return 1
  [ -z "$(viewable_windows "$start_question_pattern")" ] || fail "the start question outlived the viewer" || return 1
  reason="ended by SIGTERM (status 143) in ${ended_in} s, its box with it"
}

case_kill_at_a_box() {
  start_viewer "$work"
  answer_box "$start_question_pattern" Escape || fail "no start question" || return 1
  wait_named '^Error$' >/dev/null || fail "no \"Error\" box for the missing map" || return 1
  signal_and_expect KILL "$end_seconds" 137 || return 1
  [ -z "$(viewable_windows '^Error$')" ] || fail "the \"Error\" box outlived the viewer" || return 1
  reason="SIGKILL at the box: nothing of the viewer left"
}

case_sigchld_ignored() {
  local id size
  flat_map 200
  viewer_wrapper=("${signals_as_usual[@]}" perl -e '$SIG{CHLD} = "IGNORE"; exec @ARGV or die')
  start_viewer "$work"
  viewer_wrapper=("${signals_as_usual[@]}")
  answer_box "$start_question_pattern" Escape || fail "no start question" || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no window after No" || return 1
  [ -z "$(viewable_windows "$start_question_pattern")" ] || fail "a second start question" || return 1
  [ -z "$(pgrep -s "$viewer_pid" zenity)" ] || fail "a zenity copy of the box" || return 1
  [ "$(screen_mode)" = "$desktop" ] || fail "No switched the screen to $(screen_mode)" || return 1
  size=$(xwininfo -id "$id" | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w "x" h }')
  [ "$size" = 640x480 ] || fail "a $size window after No" || return 1
  press_in "$id" Escape || fail "the window never got the focus" || return 1
  expect_exit "after Escape" || return 1
  reason="one start question; No gave a 640x480 window; Escape status 0"
}

# Two full-screen viewers; the one named first by ORDER quits first, each
# through its own shutdown (a close request).
two_viewers() {
  local first second order
  add_small_mode || return 1
  mkdir -p "$work/a/Data" "$work/b/Data"
  flat_map 200 "$work/a/Data/Terrain.raw"
  flat_map 200 "$work/b/Data/Terrain.raw"
  start_full_screen "$work/a" || return 1
  wait_named "$viewer_title_pattern" >/dev/null || fail "no window of the first viewer" || return 1
  first=$viewer_pid
  start_viewer "$work/b"
  second=$viewer_pid
  answer_box "$start_question_pattern" Return || fail "no start question of the second viewer" || return 1
  sleep 1
  running "$first" && running "$second" || fail "a viewer ended early" || return 1
  for order in "$@"; do
    if [ "$order" = first ]; then viewer_pid=$first; else viewer_pid=$second; fi
    signal_and_expect TERM "$exit_seconds" 0 || return 1
    # As on Windows, the second viewer's restore goes to the desktop's mode,
    # not to the 640 x 480 it found when it started.
    [ "$order" = first ] || expect_desktop_mode "after the second viewer quit" || return 1
  done
  expect_desktop_mode "after both quit" || return 1
  expect_no_record "after both quit" || return 1
  reason="both quit with status 0 ($1 first); the screen back at $(screen_mode)"
}

case_two_viewers_first_quits_first() { two_viewers first second; }
case_two_viewers_second_quits_first() { two_viewers second first; }

case_descriptor_limit() {
  # Descriptors inherited from the test runner would take the four.
  viewer_wrapper=(bash -c 'for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done
    ulimit -n 4 && exec "$@"' -)
  start_viewer "$work"
  viewer_wrapper=("${signals_as_usual[@]}")
  expect_exit "with 4 descriptors" 1 || return 1
  ! grep -q "no display" "$work/viewer.err" || fail "stderr claims no display: \"$(head -n 1 "$work/viewer.err")\"" || return 1
  grep -q "Too many open files" "$work/viewer.err" ||
    fail "stderr does not give the cause: \"$(head -c 300 "$work/viewer.err")\"" || return 1
  reason="status 1: $(head -n 1 "$work/viewer.err")"
}

# Starts the viewer in DIR with the probe, its windows after the first made
# late, and answers the start question with KEY.
start_with_slow_rebuilds() {
  report=$1/probe
  start_viewer "$1" LD_PRELOAD="$probe" ZEMT_PROBE_REPORT="$report" ZEMT_PROBE_WINDOW_DELAY_MS=3000 \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
  answer_box "$start_question_pattern" "$2" || fail "no start question" || return 1
}

# F1 in the window ID, then SIGTERM once the old window is gone and the new
# one is not yet made.
term_between_windows() {
  local deadline=$((SECONDS + appear_seconds))
  press_in "$1" F1 || fail "the window never got the focus" || return 1
  until [ "$(probe_field windows)" = 0 ]; do
    [ $SECONDS -lt $deadline ] || fail "F1 left the old window up" || return 1
    sleep 0.02
  done
  signal_and_expect TERM "$exit_seconds" "$2" || return 1
  expect_desktop_mode "after SIGTERM in the rebuild" || return 1
}

case_term_in_a_rebuild_to_full_screen() {
  local id
  add_small_mode || return 1
  flat_map 200
  start_with_slow_rebuilds "$work" Escape || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no window after No" || return 1
  term_between_windows "$id" 0 || return 1
  reason="SIGTERM between the windows of F1 to full screen: status 0, the screen back at $(screen_mode)"
}

case_term_in_a_rebuild_to_window() {
  local id
  add_small_mode || return 1
  flat_map 200
  start_with_slow_rebuilds "$work" Return || return 1
  wait_mode 640x480 "after Yes" || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no full-screen window" || return 1
  term_between_windows "$id" 143 || return 1
  reason="SIGTERM between the windows of F1 to a window: ended by it (143), the screen at $(screen_mode)"
}

begin_parallel 6
for number in $(ending_signals); do
  name=$(kill -l "$number")
  case $name in
    INT | TERM | HUP | QUIT) status=0 ;;
    *) status=$((128 + number)) ;;
  esac
  run_case "signal_$name" "$desktop" signal_in_full_screen "$name" "$status"
done
run_case logout_term_hup "$desktop"
run_case logout_hup_term "$desktop"
run_case ignored_at_launch "$desktop"
run_case record_of_another_height "$desktop"
end_parallel
run_case signals_at_a_box "$desktop"
run_case signals_in_a_read "$desktop"
run_case fifo_map "$desktop"
run_case term_at_start_box "$desktop"
run_case kill_at_a_box "$desktop"
run_case sigchld_ignored "$desktop"
run_case two_viewers_first_quits_first "$desktop"
run_case two_viewers_second_quits_first "$desktop"
run_case descriptor_limit "$desktop"
run_case term_in_a_rebuild_to_full_screen "$desktop"
run_case term_in_a_rebuild_to_window "$desktop"

end_cases
