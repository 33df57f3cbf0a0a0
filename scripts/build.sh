#!/usr/bin/env bash
# Configures and builds Vistrel into build/ (or $VISTREL_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VISTREL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} \
  -DVISTREL_WERROR=${VISTREL_WERROR:-OFF} "$@"
cmake --build "$build_dir" --parallel
