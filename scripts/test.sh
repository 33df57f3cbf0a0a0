#!/usr/bin/env bash
# Installs what is missing, builds Vistrel and runs every test; the window and browser tests run
# on a virtual display (Xvfb). Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build_dir=${VISTREL_BUILD_DIR:-build}
export GTK_A11Y=none
export GSK_RENDERER=cairo
jobs=$(( $(nproc) > 4 ? 4 : $(nproc) ))
xvfb-run -a -s "-screen 0 1920x1200x24" \
  ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 600
