#!/usr/bin/env bash
# The real viewer given bad input, each case on its own private Xvfb: what
# the user is shown, and that the viewer neither crashes nor hangs and ends
# with status 0 (1 where it cannot run), leaving nothing behind.
#   directory_map  the height file is a directory: one "Error" box, then a
#                  flat black terrain with the readout
#   huge_map       a 10 MiB height file: no box, its first MiB drawn
#   replaced_map   the file replaced between two F1 rebuilds: the new
#                  content shows; removed before a third: one "Error" box,
#                  the map read before stays
#   no_fonts       fontconfig with no font at all: the terrain without the
#                  readout, and a line on stderr that says why
#   font_config_zero, font_config_urandom, font_config_fifo  FONTCONFIG_FILE
#                  names /dev/zero, /dev/urandom or a FIFO, which fontconfig
#                  would read for good: the default configuration instead,
#                  the terrain with the readout, one line on stderr naming
#                  the variable
#   forced_driver  SDL_VIDEODRIVER=wayland with only DISPLAY set: status 1,
#                  the line that says there is no display naming
#                  SDL_VIDEODRIVER
#   dead_display   DISPLAY names a server that is not there: the viewer ends
#                  at once with status 1, its first line on stderr saying
#                  there is no display and naming the one it looked at
#   unmapped_keys  keys that have no Windows key code (media, accented,
#                  Cyrillic, compose): nothing happens, the viewer goes on
#
#   run_bad_inputs.sh ZEMT IMAGE_STATS OUTPUT_DIR [CASE...]
#
# Prints one PASS or FAIL line a case; a failed case's pictures and logs are
# kept in OUTPUT_DIR/bad-inputs-failed/NAME.
set -uo pipefail

# shellcheck source=../harness/viewer_session.sh
. "$(dirname "$0")/../harness/viewer_session.sh"

begin_viewer_cases "bad inputs" "$@"

lit_terrain() { [ "$(count_of terrain "$1")" -ge 50000 ]; }
thinner_terrain() { [ "$(count_of terrain "$1")" -lt $((before * 3 / 4)) ]; }
lit_with_readout() { lit_terrain "$1" && [ "$(count_of white "$1")" -ge 30 ]; }
lit_without_readout() { lit_terrain "$1" && [ "$(count_of white "$1")" -eq 0 ]; }

# Boxes with this caption seen so far (each shown box is a new window).
count_boxes() {
  viewable_windows "^$1\$" | wc -l
}

start_windowed() {
  start_viewer "$work" "$@"
  answer_box "$start_question_pattern" Escape || fail "no start question" || return 1
}

case_directory_map() {
  local id counts
  mkdir "$work/Data/Terrain.raw"
  start_windowed || return 1
  answer_box Error Return || fail "no \"Error\" box for a directory" || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no window after the \"Error\" box" || return 1
  counts=$(wait_picture "$id" black black_with_readout) || fail "not a black terrain with the readout: $counts" || return 1
  [ "$(count_boxes Error)" -eq 0 ] || fail "a second \"Error\" box" || return 1
  press_in "$id" Escape || fail "the window never got the focus" || return 1
  expect_exit "after Escape" || return 1
  reason="one \"Error\" box, then a black terrain with the readout; status 0"
}

case_huge_map() {
  local id counts
  flat_map 200 "$work/Data/Terrain.raw" $((10 * map_bytes))
  start_windowed || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no window" || return 1
  counts=$(wait_picture "$id" lit lit_terrain) || fail "no terrain drawn: $counts" || return 1
  [ -z "$(viewable_windows '^Error$')" ] || fail "an \"Error\" box for a long file" || return 1
  press_in "$id" Escape || fail "the window never got the focus" || return 1
  expect_exit "after Escape" || return 1
  reason="no box, terrain $(count_of terrain "$counts") pixels; status 0"
}

case_replaced_map() {
  local first second third counts
  flat_map 0
  start_windowed || return 1
  first=$(wait_named "$viewer_title_pattern") || fail "no window" || return 1
  counts=$(wait_picture "$first" flat black_with_readout) || fail "the flat map is not black: $counts" || return 1

  # Replaced as an editor saves: a new file renamed over the old one.
  flat_map 200 "$work/Data/New.raw"
  mv "$work/Data/New.raw" "$work/Data/Terrain.raw"
  press_in "$first" F1 || fail "the window never got the focus" || return 1
  second=$(wait_new_window "$first") || fail "F1 did not rebuild the window" || return 1
  counts=$(wait_picture "$second" replaced lit_terrain) || fail "the new map does not show after F1: $counts" || return 1

  rm "$work/Data/Terrain.raw"
  press_in "$second" F1 || fail "the full-screen window never got the focus" || return 1
  answer_box Error Return || fail "no \"Error\" box once the file is gone" || return 1
  third=$(wait_new_window "$second") || fail "no window after the \"Error\" box" || return 1
  counts=$(wait_picture "$third" kept lit_terrain) || fail "the map read before is gone: $counts" || return 1
  press_in "$third" Escape || fail "the last window never got the focus" || return 1
  expect_exit "after Escape" || return 1
  reason="black, then the replaced map lit after F1, kept after the file went (one \"Error\" box); status 0"
}

case_no_fonts() {
  local id counts config=$work/no-fonts.conf
  cat >"$config" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><cachedir>$work/font-cache</cachedir></fontconfig>
EOF
  flat_map 200
  start_windowed FONTCONFIG_FILE="$config" || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no window without fonts" || return 1
  counts=$(wait_picture "$id" nofonts lit_without_readout) ||
    fail "not the terrain without the readout: $counts" || return 1
  press_in "$id" Escape || fail "the window never got the focus" || return 1
  expect_exit "after Escape" || return 1
  grep -qi font "$work/viewer.err" ||
    fail "nothing on stderr says the readout has no font: \"$(head -c 300 "$work/viewer.err")\"" || return 1
  reason="terrain without readout, stderr: $(grep -i -m1 font "$work/viewer.err"); status 0"
}

# FONTCONFIG_FILE naming KIND: zero, urandom (the devices) or fifo.
hostile_font_config() {
  local id counts file=/dev/$1 lines
  if [ "$1" = fifo ]; then
    file=$work/fonts.conf
    mkfifo "$file"
  fi
  flat_map 200
  start_windowed FONTCONFIG_FILE="$file" || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no window: the glyph build hangs on $file" || return 1
  counts=$(wait_picture "$id" readout lit_with_readout) || fail "not the terrain with the readout: $counts" || return 1
  press_in "$id" Escape || fail "the window never got the focus" || return 1
  expect_exit "after Escape" || return 1
  lines=$(grep -c "FONTCONFIG_FILE=\"$file\"" "$work/viewer.err")
  [ "$lines" -eq 1 ] || fail "$lines lines on stderr name FONTCONFIG_FILE: \"$(head -c 300 "$work/viewer.err")\"" || return 1
  reason="$file passed over: the readout drawn; stderr: $(grep -m1 FONTCONFIG_FILE "$work/viewer.err"); status 0"
}

case_forced_driver() {
  local line
  start_viewer "$work" -u WAYLAND_DISPLAY SDL_VIDEODRIVER=wayland
  expect_exit "with SDL_VIDEODRIVER=wayland" 1 5 || return 1
  line=$(grep -m1 "no display" "$work/viewer.err")
  [[ "$line" == *'SDL_VIDEODRIVER="wayland"'* ]] ||
    fail "the no-display line does not name SDL_VIDEODRIVER: \"$(head -c 300 "$work/viewer.err")\"" || return 1
  reason="status 1: $line"
}

case_dead_display() {
  # Well above the numbers that -displayfd hands the other tests' servers.
  local display=400 started=$SECONDS first
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  start_viewer "$work" -u WAYLAND_DISPLAY DISPLAY=":$display"
  expect_exit "with DISPLAY=:$display" 1 5 || return 1
  first=$(head -n 1 "$work/viewer.err")
  [[ "$first" == *"no display"*":$display"* ]] ||
    fail "the first line on stderr does not name the display :$display: \"$first\"" || return 1
  reason="ended in $((SECONDS - started)) s, status 1: $first"
}

case_unmapped_keys() {
  local id counts key before wire
  flat_map 200
  start_windowed || return 1
  id=$(wait_named "$viewer_title_pattern") || fail "no window" || return 1
  wait_picture "$id" before lit_terrain >/dev/null || fail "no terrain drawn" || return 1
  for key in XF86AudioPlay XF86AudioRaiseVolume XF86Launch1 eacute Cyrillic_a Greek_omega \
    Multi_key dead_acute ISO_Level3_Shift Hyper_L; do
    press_in "$id" "$key" 0.05 || fail "the window lost the focus at $key" || return 1
    running "$viewer_pid" || fail "the viewer ended at $key" || return 1
  done
  counts=$(wait_picture "$id" after lit_terrain) || fail "nothing drawn after the keys: $counts" || return 1
  [ "$(viewable_windows "$viewer_title_pattern")" = "$id" ] || fail "the window changed" || return 1
  # The keys that have a code still act: Q switches to wireframe.
  before=$(count_of terrain "$counts")
  press_in "$id" q || fail "the window lost the focus" || return 1
  wire=$(wait_picture "$id" wire thinner_terrain) || fail "Q did not switch to wireframe: $before, then $wire" || return 1
  press_in "$id" Escape || fail "the window never got the focus" || return 1
  expect_exit "after Escape" || return 1
  reason="10 keys without a code: same window, still drawing, Q still switches; Escape status 0"
}

run_case directory_map 1024x768
run_case huge_map 1024x768
run_case replaced_map 640x480
run_case no_fonts 1024x768
for kind in zero urandom fifo; do
  run_case "font_config_$kind" 1024x768 hostile_font_config "$kind"
done
run_case forced_driver 1024x768
run_case dead_display -
run_case unmapped_keys 1024x768

end_cases
