#!/usr/bin/env bash
# Configures and builds Vistrel into build/ (or $VISTREL_BUILD_DIR): everything, or only the
# targets named with --target (scripts/run.sh builds the program alone). Other arguments go to
# CMake's configure step.
#
#   scripts/build.sh [--target NAME]... [CMAKE_ARGUMENT]...
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VISTREL_BUILD_DIR:-build}
targets=()
configure_args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --target) targets+=(--target "${2:?--target needs a name}"); shift 2 ;;
    *) configure_args+=("$1"); shift ;;
    esac
done
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} \
  -DVISTREL_WERROR=${VISTREL_WERROR:-OFF} "${configure_args[@]}"
cmake --build "$build_dir" --parallel "${targets[@]}"
