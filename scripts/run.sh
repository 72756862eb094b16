#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the program's main job.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
"$top/build/bin/ombrel-portinfo"
