#!/usr/bin/env bash
# wine_run.sh PREFIX PROGRAM [ARGUMENTS...]
# Runs a Windows program under Wine, as the cross build's emulator: in the
# prefix PREFIX (made on first use), on a private Xvfb, and exits with the
# program's status. Its output is passed on when it ends, with Unix line ends;
# it goes through files so that Wine's background processes, which inherit
# the program's output, never hold the caller's pipes open (CTest would wait
# for them). Everything started here is ended before the script returns.
set -euo pipefail
harness=$(cd "$(dirname "$0")" && pwd)
. "$harness/wine_env.sh"
. "$harness/../../scripts/xvfb_session.sh"

wine_use_prefix "${1:?usage: wine_run.sh PREFIX PROGRAM [ARGUMENTS...]}"
shift
output=$(mktemp -d)

finish() {
  wine_end
  end_session
  tr -d '\r' <"$output/stdout"
  tr -d '\r' <"$output/stderr" >&2
  rm -rf "$output"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

: >"$output/stdout"
: >"$output/stderr"
wine_init_prefix
start_xvfb 1024x768x24
wine "$@" </dev/null >"$output/stdout" 2>"$output/stderr" &
# Waited for in the background, so that a signal ends the run at once.
status=0
wait $! || status=$?
exit "$status"
