#!/usr/bin/env bash
# Soak run of the real viewer on a private 640 x 480 Xvfb (so full screen
# works): started full screen, then REBUILDS presses of F1 with FRAMES frames
# in all, Up, Down and Q held in turn between the rebuilds. An even count of
# rebuilds ends in the first window's mode. Afterwards the viewer's open
# descriptors, threads, X windows, SDL windows and GL contexts must be what
# they were with the first window; its resident memory may be above the
# first window's by what the allocator and the driver keep once both modes
# have been used (some 8 MiB here, reached within the first 25 rebuilds), at
# most RSS_TOLERANCE_KIB, and must not grow over the second half of the run
# by more than steady_growth_kib: a leak of 40 KiB a rebuild would show
# there (alone on the machine it stayed flat from the 25th rebuild on; with
# the whole test suite running beside it, it grew by 1.4 MiB).
# Escape must end it with status 0 and nothing left.
#
#   soak.sh ZEMT SOAK_PROBE MAKE_TERRAIN REBUILDS FRAMES [RSS_TOLERANCE_KIB]
#
# Prints the figures, one "soak:" line each; exits non-zero on a fault. Every
# process it starts is ended by its pid, on success and on failure.
set -uo pipefail

[ $# -ge 5 ] || { echo "usage: $0 ZEMT SOAK_PROBE MAKE_TERRAIN REBUILDS FRAMES [RSS_TOLERANCE_KIB]" >&2; exit 2; }
zemt=$(realpath "$1")
probe=$(realpath "$2")
make_terrain=$(realpath "$3")
rebuilds=$4
frames=$5
rss_tolerance=${6:-16384}
readonly steady_growth_kib=4096

# shellcheck source=../harness/viewer_session.sh
. "$(dirname "$0")/../harness/viewer_session.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/zemt-soak.XXXXXX")
report=$work/probe
end_on_exit soak "$work"

die() {
  echo "soak: FAIL: $*"
  echo "soak: viewer stderr: $(head -c 400 "$work/viewer.err" 2>/dev/null)"
  exit 1
}

# The X windows of the client that made the given one: Xvfb gives each client
# its own range of ids (the bits above the lowest 21).
client_windows() {
  local base=$(($1 >> 21))
  xwininfo -root -tree 2>/dev/null | awk '$1 ~ /^0x/ { print $1 }' | while read -r id; do
    [ $((id >> 21)) -eq "$base" ] && echo "$id"
  done | wc -l
}

# One line of the figures that must come back: descriptors, threads, X
# windows, SDL windows, GL contexts; and the resident memory in KiB.
measure() {
  local window=$1
  held="fds $(find "/proc/$viewer_pid/fd" -mindepth 1 | wc -l)"
  held+=" threads $(find "/proc/$viewer_pid/task" -mindepth 1 -maxdepth 1 | wc -l)"
  held+=" x-windows $(client_windows "$window")"
  held+=" sdl-windows $(probe_field windows) gl-contexts $(probe_field contexts)"
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$viewer_pid/status")
}

mkdir "$work/Data"
"$make_terrain" "$work/Data/Terrain.raw" >/dev/null || die "make_terrain failed"
start_xvfb 640x480x24 || die "Xvfb did not start"
started=$SECONDS
start_viewer "$work" LD_PRELOAD="$probe" ZEMT_PROBE_REPORT="$report"
answer_box "$start_question_pattern" Return || die "no start question"
window=$(wait_named "$viewer_title_pattern") || die "no viewer window"
# The first window, once it has drawn for a while: lazily made driver state
# (shaders, glyph caches) belongs to the baseline.
wait_frames 200 60
wait_focus "$window" || die "the first window never got the focus"
measure "$window"
first_held=$held
first_rss=$rss
echo "soak: first window: $first_held rss-kib $first_rss"

frames_per_rebuild=$((frames / rebuilds))
keys=(Up Down q)
for ((i = 1; i <= rebuilds; i++)); do
  key=${keys[$((i % 3))]}
  target=$(($(probe_field frames) + frames_per_rebuild))
  # The window has had the focus since before its frames: F1 is seen.
  hold_key "$window" F1 0.05 2>/dev/null
  window=$(wait_new_window "$window") || die "rebuild $i: no new window after F1"
  wait_focus "$window" || die "rebuild $i: the new window never got the focus"
  xdotool keydown "$key" 2>/dev/null
  wait_frames "$target" 60
  xdotool keyup "$key" 2>/dev/null
  if [ "$i" -eq $((rebuilds / 2)) ]; then
    measure "$window"
    half_rss=$rss
    echo "soak: after $i rebuilds: $held rss-kib $rss"
  fi
done
wait_frames "$frames" 60
measure "$window"
soak_seconds=$((SECONDS - started))
echo "soak: after $rebuilds rebuilds and $(probe_field frames) frames in ${soak_seconds} s: $held rss-kib $rss"

fault=
[ "$held" = "$first_held" ] || fault="held resources changed: first window \"$first_held\", now \"$held\""
if [ $((rss - first_rss)) -gt "$rss_tolerance" ]; then
  fault="${fault:+$fault; }resident memory grew by $((rss - first_rss)) KiB (tolerance $rss_tolerance KiB)"
fi
if [ $((rss - half_rss)) -gt "$steady_growth_kib" ]; then
  fault="${fault:+$fault; }resident memory grew by $((rss - half_rss)) KiB over the second half (at most $steady_growth_kib KiB)"
fi

press_in "$window" Escape 0.1 || die "the last window never got the focus"
wait_viewer_exit 10 || die "the viewer still runs 10 s after Escape"
[ "$viewer_status" -eq 0 ] || die "exit status $viewer_status after Escape"
left=$(viewer_leftovers)
[ -z "$left" ] || die "processes left behind: $left"
[ -z "$fault" ] || die "$fault"
echo "soak: PASS: resources back to the first window's, rss $((rss - first_rss)) KiB over it and $((rss - half_rss)) KiB over halfway; Escape ended it with status 0"
