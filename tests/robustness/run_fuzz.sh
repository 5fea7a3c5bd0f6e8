#!/usr/bin/env bash
# Runs a libFuzzer target for a bounded time from a seed corpus made here.
#   run_fuzz.sh FUZZER SECONDS ARTIFACT_DIR
# A crashing input is kept in ARTIFACT_DIR; reproduce it with
#   LSAN_OPTIONS=suppressions=tests/lsan.supp FUZZER ARTIFACT_DIR/crash-...
set -euo pipefail

fuzzer=$(realpath "$1")
seconds=$2
artifacts=$(realpath -m "$3")
# Mesa's driver keeps allocations until exit (and loses some in feedback
# mode): the suppressions the other tests use, when none are given.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(realpath "$(dirname "$0")/../lsan.supp")}

work=$(mktemp -d /tmp/zemt-fuzz-run-XXXXXX)
fuzzer_pid=
finish() {
  if [ -n "$fuzzer_pid" ]; then
    kill "$fuzzer_pid" 2>/dev/null || true
    wait "$fuzzer_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 143' TERM INT

# Seeds: the last byte picks the path kind (0 file, 1 missing, 2 directory);
# the rest gives counts, coordinates and the file's bytes.
corpus=$work/corpus
mkdir -p "$corpus" "$artifacts"
printf '' >"$corpus/empty"
printf '\x00' >"$corpus/file"
printf '\x01' >"$corpus/missing"
printf '\x02' >"$corpus/directory"
for length in 16 1000 4096; do
  head -c "$length" /dev/urandom >"$corpus/random-$length"
done

cd "$work"
export TMPDIR=$work
"$fuzzer" "$corpus" \
  -max_total_time="$seconds" -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
  -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$artifacts/" &
fuzzer_pid=$!
status=0
wait "$fuzzer_pid" || status=$?
fuzzer_pid=
exit "$status"
