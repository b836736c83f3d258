#!/usr/bin/env bash
# Generates the body module's pose sample tables into data/ml_models/body/: those without equipment
# from moving people (tools/pose_tables.cpp with the motion model, built here on its own), those with
# equipment from posed people (tools/pose_samples.py), each with a fixed seed. A stamp holds the
# generators' checksum and the files they wrote: a repeated run is quick, and a changed generator
# first removes the tables written before. Samples a user recorded (other file names) are kept.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
sources=("$root/tools/pose_tables.cpp" "$root/tools/body_motion.cpp" "$root/tools/body_motion.hpp" "$root/tools/pose_samples.py")
target=$root/data/ml_models/body
stamp=$target/.pose_samples
sum=$(cat "${sources[@]}" | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(head -n1 "$stamp")" = "$sum" ]; then
  complete=1
  while IFS= read -r f; do [ -f "$target/$f" ] || complete=0; done < <(tail -n +2 "$stamp")
  [ "$complete" = 1 ] && exit 0
fi
if [ -f "$stamp" ]; then
  while IFS= read -r f; do rm -f "$target/$f"; done < <(tail -n +2 "$stamp")
fi
mkdir -p "$target"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -I"$root" "$root/tools/pose_tables.cpp" "$root/tools/body_motion.cpp" -o "$work/pose_tables"
"$work/pose_tables" --out "$target" --list > "$stamp.new"
/usr/bin/python3 "$root/tools/pose_samples.py" --out "$target" --list >> "$stamp.new"
{ echo "$sum"; cat "$stamp.new"; } > "$stamp"
rm -f "$stamp.new" "$target/.pose_samples.sha256"
echo "setup: pose samples written to $target"
