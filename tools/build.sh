#!/usr/bin/env bash
# Configures and builds into build/ (or $VEXMORO_BUILD_DIR), with the default C++ compiler or
# $VEXMORO_CXX (e.g. clang++), with $VEXMORO_JOBS parallel jobs (default: one per core). Arguments
# name the targets to build (e.g. vexmoro_api); none builds everything.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VEXMORO_BUILD_DIR:-$root/build}
compiler=()
if [ -n "${VEXMORO_CXX:-}" ]; then compiler=(-DCMAKE_CXX_COMPILER="$VEXMORO_CXX"); fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "${compiler[@]}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j "${VEXMORO_JOBS:-$(nproc)}" "${targets[@]}"
