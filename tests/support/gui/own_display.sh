#!/bin/sh
# Runs a test on a virtual X display of its own, for tests that press keys: on a display shared
# with other tests the keyboard focus goes wherever their windows appear. Listing the tests
# needs no display.
set -eu
case "$*" in *--gtest_list_tests*) exec "$@" ;; esac
number_file=$(mktemp)
trap 'rm -f "$number_file"; [ -n "${server:-}" ] && kill "$server" 2>/dev/null || true' EXIT
# The server picks a free display number itself and writes it down: no race between tests
# starting at the same time.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" 2>/dev/null &
server=$!
for _ in $(seq 1 100); do
  [ -s "$number_file" ] && break
  kill -0 "$server" 2>/dev/null || { echo "own_display.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$number_file" ] || { echo "own_display.sh: Xvfb gave no display" >&2; exit 1; }
DISPLAY=:$(head -n 1 "$number_file")
export DISPLAY
status=0
"$@" || status=$?
exit "$status"
