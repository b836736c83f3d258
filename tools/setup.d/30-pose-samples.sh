#!/usr/bin/env bash
# Generates the body module's pose sample tables (tools/pose_samples.py, fixed seed) into
# data/ml_models/body/. A stamp holds the generator's checksum and the files it wrote: a repeated
# run is quick, and a changed generator first removes the tables it wrote before. Samples a user
# recorded (other file names) are kept.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
generator=$root/tools/pose_samples.py
target=$root/data/ml_models/body
stamp=$target/.pose_samples
sum=$(sha256sum "$generator" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(head -n1 "$stamp")" = "$sum" ]; then
  complete=1
  while IFS= read -r f; do [ -f "$target/$f" ] || complete=0; done < <(tail -n +2 "$stamp")
  [ "$complete" = 1 ] && exit 0
fi
if [ -f "$stamp" ]; then
  while IFS= read -r f; do rm -f "$target/$f"; done < <(tail -n +2 "$stamp")
fi
mkdir -p "$target"
/usr/bin/python3 "$generator" --out "$target" --list > "$stamp.new"
{ echo "$sum"; cat "$stamp.new"; } > "$stamp"
rm -f "$stamp.new" "$target/.pose_samples.sha256"
echo "setup: pose samples written to $target"
