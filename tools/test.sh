#!/usr/bin/env bash
# Sets up, builds and runs every test headless: a private X server with a window manager and a
# PulseAudio null sink are started here and stopped by PID when the run ends.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VEXMORO_BUILD_DIR:-$root/build}
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

# Xvfb picks a free display number itself, so runs side by side never share a server.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$displayfile")
rm -f "$displayfile"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)

export VEXMORO_TEST_ARTIFACTS=${VEXMORO_TEST_ARTIFACTS:-$root/test-artifacts}
mkdir -p "$VEXMORO_TEST_ARTIFACTS"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
