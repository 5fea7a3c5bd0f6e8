#!/usr/bin/env bash
# The Debian package as a user gets it: installed with apt-get, started on a
# private Xvfb from a folder under /tmp through the zemt launcher (the sample
# map where the folder has none, the folder's own map where it has one) and
# through its menu entry (gio launch: the sample map, whatever the folder),
# each time a window that draws the terrain and ends on Escape; then removed,
# together with whatever the install brought in, also when a check fails.
# Installing needs root: otherwise, or when zemt is installed already (a
# real installation is never touched), it says so and exits 77 (skipped).
#   check_installed.sh DEB IMAGE_STATS
set -uo pipefail
deb=$(realpath "${1:?usage: check_installed.sh DEB IMAGE_STATS}")
image_stats=$(realpath "${2:?usage: check_installed.sh DEB IMAGE_STATS}")

skip() {
  echo "SKIPPED: the package was not installed and started: $*" >&2
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing it needs root (the test command runs as root)"
installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^ii'; }
installed zemt && skip "zemt is installed on this machine already; remove it to run this check"

# shellcheck source=../harness/viewer_session.sh
. "$(dirname "$0")/../harness/viewer_session.sh"

readonly zemt=/usr/bin/zemt
readonly desktop_entry=/usr/share/applications/zemt.desktop
readonly sample_dir=/usr/share/zemt
# A flat map at height 200 is grey 200 / 256 - 0.15 = 0.631 (161 of 255).
readonly flat_height=200 flat_grey_low=158 flat_grey_high=164

scratch=$(mktemp -d /tmp/zemt-package.XXXXXX)
chmod 755 "$scratch"
apt=(apt-get -y -q -o DPkg::Lock::Timeout=300)
installed_zemt=0

# Purges zemt and the packages its install added (those apt-get listed as
# new: not whatever else the machine installed meanwhile), then checks that
# none of them and none of zemt's files is left.
remove_package() {
  local added package path
  [ "$installed_zemt" -eq 1 ] || return 0
  installed_zemt=0
  added=$(awk '/^The following NEW packages will be installed:/ { listing = 1; next }
    listing && /^ / { print; next } { listing = 0 }' "$scratch/install.log" | tr -s ' \n' '\n' | grep -v -x -e '' -e zemt)
  echo "-- removing: zemt $(tr '\n' ' ' <<<"$added")"
  # shellcheck disable=SC2086 # one package a word
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge zemt $added >"$scratch/purge.log" 2>&1 ||
    { cat "$scratch/purge.log" >&2; echo "FAIL: apt-get purge failed" >&2; return 1; }
  for package in zemt $added; do
    ! installed "$package" || { echo "FAIL: $package is still installed" >&2; return 1; }
  done
  for path in "$zemt" /usr/libexec/zemt "$sample_dir" "$desktop_entry" /usr/share/doc/zemt \
    /usr/share/man/man6/zemt.6.gz; do
    [ ! -e "$path" ] || { echo "FAIL: $path is left after the removal" >&2; return 1; }
  done
}
finish() {
  local status=$?
  end_viewer_session
  remove_package || status=1
  rm -rf "$scratch"
  exit "$status"
}
trap finish EXIT
trap 'echo "check_installed: interrupted" >&2; exit 143' TERM INT HUP

die() {
  echo "FAIL: $*" >&2
  for log in "$scratch"/*/viewer.err; do
    [ -s "$log" ] && { echo "viewer output ($log):" >&2; cat "$log" >&2; }
  done
  exit 1
}

# apt reads a local package as its own user, who needs to reach it.
cp "$deb" "$scratch/"
echo "-- apt-get install ./$(basename "$deb")"
installed_zemt=1
DEBIAN_FRONTEND=noninteractive "${apt[@]}" install --no-install-recommends "$scratch/$(basename "$deb")" \
  >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log" >&2; die "apt-get install failed"; }
installed zemt || die "zemt is not installed after apt-get install"
[ "$(command -v zemt)" = "$zemt" ] || die "zemt is not on the PATH"
[ "$(man -w zemt 2>/dev/null)" = /usr/share/man/man6/zemt.6.gz ] || die "man finds no zemt(6)"

"$zemt" --help >/dev/null 2>"$scratch/usage.err" && die "the launcher took an argument"
grep -q 'no arguments' "$scratch/usage.err" || die "the launcher's usage message: $(cat "$scratch/usage.err")"

unset WAYLAND_DISPLAY SDL_VIDEODRIVER
start_xvfb 1024x768x24 || die "no Xvfb"

# The viewer's working directory, where it read Data/Terrain.raw.
viewer_dir() { readlink "/proc/$1/cwd"; }

# The grey values at three places of the terrain's middle.
greys_of() {
  local x
  for x in 200 320 440; do
    "$image_stats" "$1" at "$x" 300
  done
}

# Grabs the window until it shows at least MIN terrain pixels; prints the
# counts line.
wait_picture() {
  local window=$1 file=$2 min=$3 deadline=$((SECONDS + 10)) counts=
  while [ $SECONDS -lt $deadline ]; do
    if import -window "$window" -depth 8 "$file" 2>/dev/null && counts=$("$image_stats" "$file"); then
      [ "$(sed -n 's/.* terrain=\([0-9]*\).*/\1/p' <<<"$counts")" -ge "$min" ] && { echo "$counts"; return 0; }
    fi
    sleep 0.2
  done
  echo "$counts"
  return 1
}

# Answers the start question with No, waits for the window and checks what it
# draws: "sample" (shaded hills: the three places differ) or "flat" (one
# grey); then ends the viewer with Escape and waits until it is gone.
# PID is the viewer's, SESSION the session it was started in.
check_viewer_run() {
  local name=$1 map=$2 pid=$3 session=$4 dir=$5 window counts greys left
  answer_box "$start_question_pattern" Escape || die "$name: no start question"
  window=$(wait_named "$viewer_title_pattern") || die "$name: no viewer window"
  [ "$(viewer_dir "$pid")" = "$dir" ] || die "$name: the viewer runs in $(viewer_dir "$pid"), expected $dir"
  counts=$(wait_picture "$window" "$scratch/$name.ppm" 20000) || die "$name: too little terrain: $counts"
  greys=$(greys_of "$scratch/$name.ppm" | sort -u)
  if [ "$map" = flat ]; then
    grey=${greys%% *}
    [ "$(wc -l <<<"$greys")" -eq 1 ] && [ "$greys" = "$grey $grey $grey" ] &&
      [ "$grey" -ge $flat_grey_low ] && [ "$grey" -le $flat_grey_high ] ||
      die "$name: the user's flat map shows as \"$(tr '\n' ' ' <<<"$greys")\", expected grey 161"
  else
    [ "$(wc -l <<<"$greys")" -gt 1 ] || die "$name: one grey \"$greys\" where the sample map has hills"
  fi
  press_in "$window" Escape || die "$name: the window never got the keyboard focus"
  for _ in $(seq 100); do running "$pid" || break; sleep 0.1; done
  ! running "$pid" || die "$name: the viewer still runs after Escape"
  # A zombie is ended; one whose parent has gone waits for the machine's init.
  left=$(viewer_leftovers "$session")
  [ -z "$left" ] || die "$name: processes left behind: $left"
  echo "PASS $name: $counts, in $dir"
}

# An empty folder under /tmp: the launcher starts the viewer on the sample.
home_dir=$(mktemp -d "$scratch/empty.XXXXXX")
start_viewer "$home_dir"
check_viewer_run launcher_sample sample "$viewer_pid" "$viewer_pid" "$sample_dir"
wait_viewer_exit 5 && [ "$viewer_status" -eq 0 ] || die "launcher_sample: exit status ${viewer_status:-none}, expected 0"

# A folder with the user's own map: the launcher starts the viewer there.
own_dir=$(mktemp -d "$scratch/own.XXXXXX")
mkdir "$own_dir/Data"
flat_map "$flat_height" "$own_dir/Data/Terrain.raw"
start_viewer "$own_dir"
check_viewer_run launcher_own_map flat "$viewer_pid" "$viewer_pid" "$own_dir"
wait_viewer_exit 5 && [ "$viewer_status" -eq 0 ] || die "launcher_own_map: exit status ${viewer_status:-none}, expected 0"

# The menu entry, launched from the folder with the user's map: its Path
# starts the viewer on the sample. gio hands the viewer over and ends; the
# viewer stays in gio's session. With no session bus, gio would start one
# through dbus-launch, which outlives it; a desktop's menu has its bus.
(cd "$own_dir" && DBUS_SESSION_BUS_ADDRESS=disabled: exec setsid gio launch "$desktop_entry") >"$own_dir/gio.out" 2>"$own_dir/gio.err" &
gio_pid=$!
track_pid "$gio_pid"
# What the menu entry started stays in gio's session.
viewer_sessions+=("$gio_pid")
menu_pid=
for _ in $(seq 100); do
  menu_pid=$(pgrep -o -s "$gio_pid" -x Zemt) && break
  sleep 0.1
done
[ -n "$menu_pid" ] || die "menu_entry: gio launch started no viewer: $(cat "$own_dir/gio.err")"
note_start "$menu_pid"
wait "$gio_pid" || die "menu_entry: gio launch failed: $(cat "$own_dir/gio.err")"
track_pid "$menu_pid"
viewer_pid=$menu_pid
check_viewer_run menu_entry sample "$menu_pid" "$gio_pid" "$sample_dir"
viewer_pid=

end_session
remove_package || exit 1
echo "The package installed, ran from the launcher and the menu entry, and was removed"
