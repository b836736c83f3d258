#!/usr/bin/env bash
# Sets up, builds the program and the pose sample recorder (not the tests and benchmarks), makes
# `vexmoro_api` a command of the user's own (~/.local/bin/vexmoro_api, a link to the built program)
# and starts the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh" vexmoro_api record_pose_samples
program=$(cd "${VEXMORO_BUILD_DIR:-$root/build}" && pwd)/vexmoro_api

# The program finds its data folder from its real place, so a link to it runs as it does.
bin_dir=$HOME/.local/bin
command=$bin_dir/vexmoro_api
if [ -e "$command" ] && [ ! -L "$command" ]; then
  echo "run: $command is a file of its own, left as it is: the command vexmoro_api may run another program than $program" >&2
elif [ "$(readlink "$command" 2>/dev/null)" != "$program" ]; then
  mkdir -p "$bin_dir"
  ln -sfn "$program" "$command"
  echo "run: the command vexmoro_api now runs $program"
fi
case ":$PATH:" in
  *":$bin_dir:"*) ;;
  *) echo "run: $bin_dir is not on PATH yet, so the command vexmoro_api is not found: log out and in again" \
       "(Debian's ~/.profile adds the folder once it exists), or type $command" ;;
esac
exec "$program" "$@"
