#!/usr/bin/env bash
# Configures and builds into build/ (deliverables in build/bin/). Extra arguments go to CMake,
# e.g. scripts/build.sh -DOMBREL_SANITIZE=ON with OMBREL_BUILD_DIR=build-asan. Warnings are errors
# here; the extra arguments come after, so -DOMBREL_WERROR=OFF still turns that off.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OMBREL_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DOMBREL_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
