#!/usr/bin/env bash
# The zemt launcher, from its template, with a stand-in viewer that prints
# the folder it was started in: it stays in the current folder when that
# holds a readable Data/Terrain.raw, else goes to the sample map's. Run as
# an unprivileged user (root reads any file).
#   check_launcher.sh LAUNCHER_TEMPLATE
set -uo pipefail
template=$(realpath "${1:?usage: check_launcher.sh LAUNCHER_TEMPLATE}")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zemt-launcher.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
mkdir -p "$scratch/sample/Data"
printf '#!/bin/sh\npwd\n' >"$scratch/viewer"
sed -e "s|@ZEMT_DATA_DIR@|$scratch/sample|" -e "s|@ZEMT_PROGRAM@|$scratch/viewer|" "$template" >"$scratch/zemt"
chmod 755 "$scratch/viewer" "$scratch/zemt"

as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)

failed=0
# NAME SETUP EXPECTED: SETUP makes the folder's Data/, EXPECTED is "here" or
# "sample".
row() {
  local name=$1 setup=$2 expected=$3 folder started want
  folder=$scratch/$name
  mkdir -p "$folder/Data"
  (cd "$folder" && eval "$setup")
  chmod 755 "$folder" "$folder/Data"
  started=$(cd "$folder" && "${as_user[@]}" "$scratch/zemt" 2>&1)
  if [ "$expected" = here ]; then want=$folder; else want=$scratch/sample; fi
  if [ "$started" = "$want" ]; then
    echo "PASS $name: started in $started"
  else
    echo "FAIL $name: started in \"$started\", expected $want"
    failed=$((failed + 1))
  fi
}

row readable_map 'head -c 16 /dev/zero >Data/Terrain.raw; chmod 644 Data/Terrain.raw' here
row no_map ':' sample
row unreadable_map 'head -c 16 /dev/zero >Data/Terrain.raw; chmod 000 Data/Terrain.raw' sample
row map_a_directory 'mkdir Data/Terrain.raw' sample
[ "$failed" -eq 0 ] || { echo "launcher: $failed row(s) failed"; exit 1; }
echo "launcher: all rows passed"
