#!/usr/bin/env bash
# The real viewer under valgrind memcheck on a private 640 x 480 Xvfb: started
# full screen, FRAMES frames with Up, Down and Q held in turn and REBUILDS
# presses of F1 among them, then Escape. Fails on any invalid read or write,
# use of uninitialised memory, bad free, or definitely lost block that the
# suppressions file does not cover (Mesa, SDL, X and fontconfig internals
# only; the viewer's and the layer's own code is never suppressed).
#
#   valgrind_run.sh ZEMT SOAK_PROBE MAKE_TERRAIN SUPPRESSIONS REBUILDS FRAMES [LOG]
#
# The full valgrind report goes to LOG (default: a temporary file, printed
# on failure).
set -uo pipefail

[ $# -ge 6 ] || { echo "usage: $0 ZEMT SOAK_PROBE MAKE_TERRAIN SUPPRESSIONS REBUILDS FRAMES [LOG]" >&2; exit 2; }
zemt=$(realpath "$1")
probe=$(realpath "$2")
make_terrain=$(realpath "$3")
suppressions=$(realpath "$4")
rebuilds=$5
frames=$6

# shellcheck source=../harness/viewer_session.sh
. "$(dirname "$0")/../harness/viewer_session.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/zemt-valgrind.XXXXXX")
log=${7:-$work/valgrind.log}
report=$work/probe
end_on_exit valgrind "$work"

die() {
  echo "valgrind: FAIL: $*"
  echo "valgrind: viewer stderr: $(head -c 400 "$work/viewer.err" 2>/dev/null)"
  [ -f "$log" ] && tail -n 60 "$log"
  exit 1
}

mkdir "$work/Data"
"$make_terrain" "$work/Data/Terrain.raw" >/dev/null || die "make_terrain failed"
start_xvfb 640x480x24 || die "Xvfb did not start"
started=$SECONDS
# The driver draws on the one thread, which valgrind runs faster than many.
viewer_wrapper=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full
  --child-silent-after-fork=yes --keep-debuginfo=yes
  --show-leak-kinds=definite --errors-for-leak-kinds=definite
  --suppressions="$suppressions" --num-callers=30 --log-file="$log")
start_viewer "$work" LP_NUM_THREADS=0 LD_PRELOAD="$probe" ZEMT_PROBE_REPORT="$report"
answer_box "$start_question_pattern" Return 60 || die "no start question"
window=$(wait_named "$viewer_title_pattern" 120) || die "no viewer window"
wait_focus "$window" || die "the window never got the focus"

keys=(Up Down q)
per_step=$((frames / (rebuilds + 1)))
for ((i = 0; i <= rebuilds; i++)); do
  target=$(($(probe_field frames) + per_step))
  xdotool keydown "${keys[$((i % 3))]}" 2>/dev/null
  wait_frames "$target" 240
  xdotool keyup "${keys[$((i % 3))]}" 2>/dev/null
  [ "$i" -lt "$rebuilds" ] || break
  # Frames are slow here: F1 is held until an idle pass has seen it, which
  # has presented its frame by then, and released before it repeats.
  target=$(($(probe_field frames) + 2))
  xdotool keydown --window "$window" F1 2>/dev/null
  wait_frames "$target" 240
  xdotool keyup F1 2>/dev/null
  window=$(wait_new_window "$window") || die "rebuild $((i + 1)): no new window"
  wait_focus "$window" || die "rebuild $((i + 1)): the window never got the focus"
done
presented=$(probe_field frames)
xdotool keydown --window "$window" Escape 2>/dev/null
wait_viewer_exit 120 || die "still running 120 s after Escape"
xdotool keyup Escape 2>/dev/null
left=$(viewer_leftovers)
[ -z "$left" ] || die "processes left behind: $left"

summary=$(grep -m1 'ERROR SUMMARY' "$log")
definite=$(grep -m1 'definitely lost:' "$log")
echo "valgrind: $rebuilds rebuilds, $presented frames in $((SECONDS - started)) s; exit status $viewer_status"
echo "valgrind: ${summary#==*== }"
echo "valgrind: ${definite#==*== }"
[ "$viewer_status" -eq 0 ] || die "exit status $viewer_status (99: valgrind found errors)"
echo "valgrind: PASS"
