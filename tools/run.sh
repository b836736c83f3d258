#!/usr/bin/env bash
# Sets up, builds the program (not the tests and benchmarks) and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh" vexmoro_api
exec "${VEXMORO_BUILD_DIR:-$root/build}/vexmoro_api" "$@"
