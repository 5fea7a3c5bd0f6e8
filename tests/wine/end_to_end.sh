#!/usr/bin/env bash
# The Windows build of the viewer, driven end to end under Wine as a new user
# would drive it on Windows: on a private Xvfb, with real key presses (XTEST),
# checked through X (window names and sizes, screenshots) and through Win32
# (message_box_text.exe reads a box's text, buttons and icon).
#
#   end_to_end.sh ZEMT_EXE MESSAGE_BOX_TEXT_EXE PREFIX
#       every run below, each from a scratch folder holding Zemt.exe and a
#       height file the script writes (a missing one in the last run);
#   end_to_end.sh --package ZIP MESSAGE_BOX_TEXT_EXE PREFIX
#       the zip as a Windows user gets it: unpacked, started from its
#       folder, a window with the terrain of its own Data/Terrain.raw.
#
# Wine runs in PREFIX (made on first use, with the 1024x768 virtual desktop
# of tests/harness/wine_env.sh). Every process started here is ended on the way out,
# on success and failure: the viewer by pid, Wine's by `wineserver -k` for
# this prefix only, then Xvfb by pid.
#
# Where Wine and the Linux layer behave differently, the platform's way is
# the one checked here, and the Linux end-to-end test keeps the layer's:
# - A message box is a window whose text is its caption (Wine: an X window of
#   that name); the Linux layer's SDL box has no name.
# - Escape on a Yes/No box: Windows ignores it, Wine answers IDCANCEL; the
#   Linux layer answers No. The viewer reads anything but IDNO as Yes.
# - Windowed, the frame is the platform's: the window is larger than its
#   640x480 client by the frame that AdjustWindowRectEx gives.
# - Full screen: Wine's virtual desktop, like Windows, offers 640x480x16 on
#   any screen and takes that size; the Linux layer grants the mode only
#   where the X screen already has it.
# - Wine 8 with Mesa draws the space glyphs with no advance ("fps:60"): the
#   readout is looked for by its white digits, not by its spacing.
set -euo pipefail
# A failure inside $(...) ends the script too.
shopt -s inherit_errexit

harness=$(cd "$(dirname "$0")/../harness" && pwd)
. "$harness/wine_env.sh"
. "$harness/../../scripts/xvfb_session.sh"
. "$harness/../../scripts/names.sh"

package=
if [ "${1:-}" = --package ]; then
  package=$(realpath "${2:?zip}")
  shift 2
else
  zemt=$(realpath "${1:?usage: end_to_end.sh ZEMT_EXE|--package ZIP MESSAGE_BOX_TEXT_EXE PREFIX}")
  shift
fi
box_reader=$(realpath "${1:?message_box_text.exe}")
wine_use_prefix "${2:?prefix}"

scratch=$(mktemp -d)
viewer_pid=
finish() {
  [ -n "$viewer_pid" ] && kill "$viewer_pid" 2>/dev/null
  wine_end
  end_session
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

fail() {
  echo "FAIL: $*" >&2
  [ -n "${log:-}" ] && [ -s "$log" ] && { echo "viewer output:" >&2; tr -d '\r' <"$log" >&2; }
  exit 1
}
step() { echo "-- $*"; }

# Smooth hills of heights 28..228: a grey picture with black valleys.
write_terrain() {
  mkdir -p "$1/Data"
  perl -e 'binmode STDOUT; for $z (0..1023) {
    print pack("C*", map { int(128 + 100 * sin($_ / 90) * cos($z / 70)) } 0..1023) }' \
    >"$1/Data/Terrain.raw"
}

start_viewer() {
  log=$1/viewer.log
  (cd "$1" && exec wine Zemt.exe) </dev/null >"$log" 2>&1 &
  viewer_pid=$!
}

expect_exit() {
  local deadline=$((SECONDS + 15)) status=0
  while kill -0 "$viewer_pid" 2>/dev/null; do
    [ $SECONDS -lt "$deadline" ] || fail "the viewer did not end: $1"
    sleep 0.1
  done
  wait "$viewer_pid" || status=$?
  viewer_pid=
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0: $1"
  [ -z "$(xdotool search --name "$viewer_title_pattern" 2>/dev/null)" ] ||
    fail "a viewer window is left after: $1"
}

# The box's controls as message_box_text prints them, waiting for it.
box_contents() {
  local out=$scratch/box.txt
  wine "$box_reader" "$1" 20 </dev/null >"$out" 2>&1 || fail "no message box \"$1\""
  tr -d '\r' <"$out"
}

# The box holds exactly the given controls, in any order.
expect_box() {
  local caption=$1 contents expected
  shift
  contents=$(box_contents "$caption" | sort)
  expected=$(printf '%s\n' "$@" | sort)
  [ "$contents" = "$expected" ] ||
    fail "box \"$caption\" holds:"$'\n'"$contents"$'\n'"expected:"$'\n'"$expected"
}

# Real key presses to the focused window, held so that the frame loop, which
# looks at the key table once a frame, sees them.
hold() {
  xdotool keydown "$1"
  sleep "${2:-0.15}"
  xdotool keyup "$1"
}

# Answers a box with a key press, once more if the box is still there after
# a while (it can show a moment before it has the keyboard focus). Wine's box
# is an X window named after its caption, so its going is seen there.
answer() {
  local pattern=$1 key=$2
  for _ in 1 2; do
    hold "$key"
    for _ in $(seq 50); do
      [ -z "$(xdotool search --name "$pattern" 2>/dev/null)" ] && return 0
      sleep 0.1
    done
  done
  fail "the box $pattern did not take $key"
}

viewer_window() {
  local deadline=$((SECONDS + 20)) id
  while [ $SECONDS -lt "$deadline" ]; do
    id=$(xdotool search --name "$viewer_title_pattern" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  fail "no window titled \"$viewer_title\""
}

size_of() { [ -n "$1" ] && xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

# The client area: the window's one child, the X window that GL draws into.
# Fails while the window has none or more than one, as for a moment after a
# change.
children_of() {
  xwininfo -children -id "$1" 2>/dev/null | awk '/^ +0x/ { print $1 }'
}

client_of() {
  local children
  children=$(children_of "$1") || return 1
  [ "$(wc -w <<<"$children")" -eq 1 ] || return 1
  echo "$children"
}

desktop_size() {
  size_of "$(xdotool search --name '^Default - Wine desktop$' | head -n 1)"
}

# Waits for the window (and its mode) to settle after a change.
settle() {
  local deadline=$((SECONDS + 20)) window client
  while [ $SECONDS -lt "$deadline" ]; do
    window=$(viewer_window)
    if [ "$(size_of "$window")" = "$1" ] && [ "$(desktop_size)" = "$2" ] &&
      client=$(client_of "$window"); then
      [ "$(size_of "$client")" = 640x480 ] || fail "client $(size_of "$client"), expected 640x480"
      sleep 1
      echo "$client"
      return 0
    fi
    sleep 0.2
  done
  fail "window $(size_of "$window") on desktop $(desktop_size) with children" \
    "$(children_of "$window" | tr '\n' ' ')," \
    "expected $1 on $2 with one child"
}

shoot() { import -window "$1" "$scratch/$2.png"; }

# Share of terrain (non-black) pixels below the readout's band.
terrain_share() {
  convert "$scratch/$1.png" -crop 640x400+0+80 +repage -colorspace Gray -threshold 4% \
    -format '%[fx:mean]' info:
}

# White pixels near the upper-left corner: the readout's glyphs (the terrain
# is never brighter than 85 % grey).
readout_pixels() {
  convert "$scratch/$1.png" -crop 160x60+0+0 +repage -colorspace Gray -threshold 95% \
    -format '%[fx:round(mean * w * h)]' info:
}

expect_frames() {
  local white share
  white=$(readout_pixels "$1")
  share=$(terrain_share "$1")
  [ "$white" -ge 20 ] || fail "$1: no readout near the upper-left ($white white pixels)"
  awk -v s="$share" -v m="$2" 'BEGIN { exit !(s >= m) }' ||
    fail "$1: terrain covers $share of the view, expected at least $2"
  echo "   $1: terrain covers $share, readout $white white pixels"
}

# $1 relative to $2 must be at least $3 and at most $4.
expect_ratio() {
  local ratio
  ratio=$(awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }')
  awk -v r="$ratio" -v low="$3" -v high="$4" 'BEGIN { exit !(r >= low && r <= high) }' ||
    fail "$5: $1 against $2, a ratio of $ratio, expected $3..$4"
  echo "   $5: ratio $ratio"
}

step "Xvfb 1024x768 and a Wine session in $WINEPREFIX"
wine_init_prefix
start_xvfb 1024x768x24
# One server for every run, started with no terminal or pipe, so that the
# background processes (explorer with the desktop, services) hold none of
# the caller's; the throwaway command starts them.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

if [ -n "$package" ]; then
  step "the zip: unpacked, started from its folder"
  cmake -E chdir "$scratch" cmake -E tar xf "$package"
  folder=$(dirname "$(find "$scratch" -name Zemt.exe | head -n 1)")
  [ -f "$folder/Zemt.exe" ] && [ "$(stat -c %s "$folder/Data/Terrain.raw")" -eq "$map_bytes" ] ||
    fail "the zip holds no Zemt.exe with a 1 MiB Data/Terrain.raw beside it"
  (cd "$folder" && wine import_terrain.exe --help) </dev/null >"$scratch/import_help" 2>&1 ||
    fail "the zip's import_terrain.exe does not run"
  grep -q '^usage: import_terrain' "$scratch/import_help" || fail "the zip's import_terrain.exe gives no usage"
  start_viewer "$folder"
  box_contents 'Start FullScreen?' >/dev/null
  answer "^$start_question_pattern\$" n
  client=$(settle 648x507 1024x768)
  shoot "$client" package
  expect_frames package 0.2
  hold Escape
  expect_exit "Escape"
  echo "PASS: the zip's viewer runs with its terrain"
  exit 0
fi

step "run 1: No at the start question gives a 640x480 window"
run=$scratch/windowed
mkdir -p "$run"
cp "$zemt" "$run/Zemt.exe"
write_terrain "$run"
start_viewer "$run"
expect_box 'Start FullScreen?' 'icon' "text: Would You Like To Run In Fullscreen Mode? ( it's ugly... )" \
  'button: &Yes' 'button: &No'
answer "^$start_question_pattern\$" n
# 648x507: 640x480 and the frame of WS_OVERLAPPEDWINDOW with WS_EX_WINDOWEDGE.
client=$(settle 648x507 1024x768)
shoot "$client" windowed
expect_frames windowed 0.2

step "Q switches to wireframe and back"
hold q
sleep 0.5
shoot "$client" wireframe
expect_frames wireframe 0.02
expect_ratio "$(terrain_share wireframe)" "$(terrain_share windowed)" 0 0.7 "wireframe against filled"
hold q
sleep 0.5
shoot "$client" filled
expect_ratio "$(terrain_share filled)" "$(terrain_share windowed)" 0.95 1.05 "filled again"

step "holding Up enlarges the terrain, holding Down shrinks it back"
hold Up 1
sleep 0.3
shoot "$client" larger
expect_ratio "$(terrain_share larger)" "$(terrain_share windowed)" 1.1 10 "after Up"
hold Down 1
sleep 0.3
shoot "$client" smaller
expect_ratio "$(terrain_share smaller)" "$(terrain_share larger)" 0 0.95 "after Down"

step "F1 switches to full screen: the display mode becomes 640x480"
# In wireframe, so that the rebuilt window shows whether the mode was kept.
hold q
sleep 0.5
shoot "$client" wireframe-windowed
hold F1
client=$(settle 640x480 640x480)
shoot "$client" fullscreen
expect_frames fullscreen 0.02
expect_ratio "$(terrain_share fullscreen)" "$(terrain_share wireframe-windowed)" 0.95 1.05 \
  "scale and render mode kept in full screen"

step "F1 again: back to the window and the desktop's mode"
hold F1
client=$(settle 648x507 1024x768)
hold q
sleep 0.5
shoot "$client" windowed-again
expect_frames windowed-again 0.2
expect_ratio "$(terrain_share windowed-again)" "$(terrain_share smaller)" 0.95 1.05 \
  "filled at the same scale in the window again"

step "Escape ends the viewer with status 0"
hold Escape
expect_exit "Escape"

step "run 2: Yes at the start question switches the display to 640x480"
start_viewer "$run"
box_contents 'Start FullScreen?' >/dev/null
answer "^$start_question_pattern\$" Return
client=$(settle 640x480 640x480)
shoot "$client" started-fullscreen
expect_frames started-fullscreen 0.2
hold Escape
expect_exit "Escape in full screen"
[ "$(desktop_size)" = 1024x768 ] || fail "the desktop stays at $(desktop_size) after the run"

step "run 3: Escape at the start question is Wine's IDCANCEL, which is not No"
start_viewer "$run"
box_contents 'Start FullScreen?' >/dev/null
answer "^$start_question_pattern\$" Escape
client=$(settle 640x480 640x480)
hold Escape
expect_exit "Escape after IDCANCEL"

step "run 4: a missing height file is reported, the viewer runs on, closing ends it"
rm "$run/Data/Terrain.raw"
start_viewer "$run"
box_contents 'Start FullScreen?' >/dev/null
answer "^$start_question_pattern\$" n
expect_box 'Error' "text: Height map couldn't be found" 'button: OK'
answer '^Error$' Return
client=$(settle 648x507 1024x768)
shoot "$client" missing-file
# The map stays all zero: a flat black sheet, and the readout over it.
expect_frames missing-file 0
expect_ratio "$(terrain_share missing-file)" 1 0 0.01 "flat black terrain"
# Alt+F4 is the system's close command: WM_CLOSE, then the quit message.
xdotool key alt+F4
expect_exit "closing the window"

echo "PASS: the Windows viewer under Wine"
