#!/usr/bin/env bash
# Runs the built viewer on a private Xvfb, answers the start question with
# No (a 640 x 480 window), saves a screenshot of its window to the given
# path and ends the viewer with Escape. Run from the repository root.
set -euo pipefail
out=${1:?usage: screenshot.sh OUTPUT.png}
. scripts/xvfb_session.sh
. scripts/names.sh
trap end_session EXIT

start_xvfb 1024x768x24
build/Zemt &
track_pid $!
box=$(find_window "^$start_question_pattern\$" 10) || { echo "the start question did not appear" >&2; exit 1; }
xdotool key --window "$box" Escape 2>/dev/null
window=$(find_window "$viewer_title_pattern" 10) || { echo "the viewer window did not appear" >&2; exit 1; }
sleep 2
import -window "$window" "$out"
hold_key "$window" Escape 2>/dev/null
wait "${session_pids[0]}" || true
