#!/usr/bin/env bash
# The style the tree keeps, as CI enforces it: clang-format on every C++ file, clang-tidy with
# the checks in .clang-tidy over src/, and the folders' levels. Needs a configured build (for
# compile_commands.json) in build/ or $VISTREL_BUILD_DIR. Exits non-zero on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VISTREL_BUILD_DIR:-build}
status=0

echo "== clang-format"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}" || status=1

echo "== folder levels"
scripts/check-layers.sh > /dev/null || status=1

echo "== coroutines GCC 12 builds right"
scripts/check-coroutines.pl "${sources[@]}" >&2 || status=1

echo "== clang-tidy"
jobs=$(nproc)
tidy_log=$(mktemp)
trap 'rm -f "$tidy_log"' EXIT
# run-clang-tidy's exit code does not reflect findings in clang-tidy 14: read its output.
run-clang-tidy -p "$build_dir" -j "$jobs" -quiet "$(pwd)/src/.*\\.cpp$" > "$tidy_log" 2>&1 || true
if grep -E '(warning|error):' "$tidy_log" | grep -v '^[0-9]* warnings generated' > /dev/null; then
    grep -E -A3 '(warning|error):' "$tidy_log" >&2
    status=1
fi

if [ "$status" -eq 0 ]; then echo "style: clean"; fi
exit "$status"
