#!/usr/bin/env bash
# Installs what is missing, builds everything, takes one simulated exposure with each camera
# model (build/simulated-frames/) and starts the program. On a machine without the
# camera's parallel port the first start chooses the simulated camera (Setup > Camera).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh"
"$top/scripts/build.sh"
"$top/build/bin/ombrel-simshot" "$top/build/simulated-frames"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    if command -v xvfb-run >/dev/null; then
        echo "No display here: starting ombrel on a virtual one (xvfb-run); stop it with Ctrl-C." >&2
        exec xvfb-run -a -s "-screen 0 1280x1024x24" "$top/build/bin/ombrel"
    fi
    echo "No display here: starting ombrel offscreen; stop it with Ctrl-C." >&2
    exec env QT_QPA_PLATFORM=offscreen "$top/build/bin/ombrel"
fi
exec "$top/build/bin/ombrel"
