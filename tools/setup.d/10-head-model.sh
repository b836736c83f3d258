#!/usr/bin/env bash
# Puts dlib's 68-point face model (package libdlib-data) where the head landmark detector reads it.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
source_file=/usr/share/dlib/shape_predictor_68_face_landmarks.dat
target_dir=$root/data/ml_models/head
target=$target_dir/shape_predictor_68_face_landmarks.dat
if [ ! -f "$source_file" ]; then
  echo "setup: $source_file is missing (package libdlib-data)" >&2
  exit 1
fi
if [ -f "$target" ] && cmp -s "$source_file" "$target"; then
  exit 0
fi
mkdir -p "$target_dir"
cp "$source_file" "$target.tmp"
mv "$target.tmp" "$target"
echo "setup: head model copied to $target"
