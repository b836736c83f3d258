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

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1920x1080x24 -noreset -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)

export VEXMORO_TEST_ARTIFACTS=${VEXMORO_TEST_ARTIFACTS:-$root/test-artifacts}
mkdir -p "$VEXMORO_TEST_ARTIFACTS"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
