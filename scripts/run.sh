#!/usr/bin/env bash
# Installs what is missing, builds the program (not the tests or benchmarks: scripts/test.sh
# builds those) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh --target vistrel
exec "${VISTREL_BUILD_DIR:-build}/src/vistrel"
