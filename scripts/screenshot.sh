#!/usr/bin/env bash
# Takes a picture of the four windows as the program starts (a first run with a fresh Settings
# store, the simulated camera) on a virtual X screen, into docs/ombrel-startup.png.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${OMBREL_BUILD_DIR:-$top/build}
out=${1:-$top/docs/ombrel-startup.png}

need=()
for tool in xvfb-run:xvfb xauth:xauth import:imagemagick; do
    command -v "${tool%%:*}" >/dev/null || need+=("${tool##*:}")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
[ -x "$build/bin/ombrel" ] || OMBREL_BUILD_DIR="$build" "$top/scripts/build.sh"

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
mkdir -p "$(dirname "$out")"
XDG_CONFIG_HOME="$config" XDG_STATE_HOME="$config/state" OMBREL_PORT="${OMBREL_PORT:-simulator}" \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        "$1" & pid=$!
        sleep 3
        import -window root "$2"
        kill "$pid"' _ "$build/bin/ombrel" "$out"
echo "Saved $out"
