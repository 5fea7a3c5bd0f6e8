#!/usr/bin/env bash
# The C and C++ sources as clang-format (with the root's .clang-format)
# writes them: lists the files it would change and fails if there are any.
#   format_check.sh SOURCE_DIR
set -euo pipefail
cd "${1:?usage: format_check.sh SOURCE_DIR}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h')
else
  mapfile -t sources < <(find . -path ./build\* -prune -o \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print)
fi
unformatted=()
for source in "${sources[@]}"; do
  [ -f "$source" ] || continue
  clang-format --style=file "$source" | cmp -s - "$source" || unformatted+=("$source")
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "Not formatted (run clang-format -i on them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
echo "${#sources[@]} sources formatted"
