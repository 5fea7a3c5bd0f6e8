#!/usr/bin/env bash
# Sums a heap_probe report: allocations per frame by the module that called
# the allocator (the C and C++ runtimes and the probes are looked through,
# so operator new counts for the code that called it), and, for each, the
# program's own function on the stack that led there.
#   heap_summary.sh HEAP_LOG PROGRAM
# Prints "name value" lines:
#   frames N
#   lost N                          stacks the probe had no room for (0)
#   module MODULE COUNT_PER_FRAME BYTES_PER_FRAME
#   site MODULE COUNT_PER_FRAME FUNCTION FILE:LINE   (the program's frame)
#   program COUNT                   allocations called from the program itself
set -euo pipefail
log=${1:?usage: heap_summary.sh HEAP_LOG PROGRAM}
program=${2:?usage: heap_summary.sh HEAP_LOG PROGRAM}
name=$(basename "$program")
grep -q '^end' "$log" || { echo "$log is not a finished heap report" >&2; exit 1; }
frames=$(awk '$1 == "frames" { print $2 }' "$log")
echo "frames $frames"
awk '$1 == "lost" { print "lost", $2 }' "$log"

# One line per stack: COUNT BYTES MODULE PROGRAM_OFFSET (or -).
classified=$(awk -v program="$name" '
  $1 ~ /^[0-9]+$/ && NF > 3 {
    module = "?"; offset = "-"
    for (i = 4; i <= NF; i++) {
      split($i, part, "+")
      if (module == "?" && part[1] !~ /^(libc\.so|libstdc\+\+\.so|libgcc_s\.so|libheap_probe\.so|libswap_probe\.so)/)
        module = part[1]
      if (part[1] == program && offset == "-") offset = part[2]
    }
    print $1, $2, module, offset
  }' "$log")

awk -v frames="$frames" '{ n[$3] += $1; b[$3] += $2 }
  END { for (m in n) printf "module %s %.2f %.0f\n", m, n[m] / frames, b[m] / frames }' <<<"$classified" |
  sort -k3,3gr

# The program's frame: a return address, so the call is the byte before it.
awk -v frames="$frames" '{ n[$3 " " $4] += $1 } END { for (k in n) printf "%s %.2f\n", k, n[k] / frames }' \
  <<<"$classified" | sort -k3,3gr |
  while read -r module offset perFrame; do
    where="(no frame of the program)"
    if [ "$offset" != - ]; then
      where=$(addr2line -f -C -e "$program" "$(printf '0x%x' $((offset - 1)))" | paste -sd' ' |
        sed -E 's/\(.*\)//; s| /[^ ]*/([^/ ]+/[^/ ]+:[0-9]+).*| \1|')
    fi
    echo "site $module $perFrame $where"
  done

awk -v program="$name" '$3 == program { n += $1 } END { print "program", n + 0 }' <<<"$classified"
