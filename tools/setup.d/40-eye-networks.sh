#!/usr/bin/env bash
# The eye module's networks (OpenVINO IR) for tests and local runs. Users install them with Open Model
# Zoo's downloader (see README); on a development machine a folder of published copies may sit beside the
# repository as shared/models/openvino (or be named by VEXMORO_OPENVINO_MODELS). When it exists, each
# network it holds goes to data/ml_models/eye/intel/<network>/<precision>/, and where a network has no
# FP32 copy its FP16 copy also fills the FP32 folder, which is where the pipeline reads it. Description
# files that come without weights go to .deps/openvino/topology-only/ for the importer's tests.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}

source_dir=${VEXMORO_OPENVINO_MODELS:-}
if [ -z "$source_dir" ]; then
  dir=$root
  while [ "$dir" != "/" ]; do
    dir=$(dirname "$dir")
    if [ -d "$dir/shared/models/openvino" ]; then source_dir=$dir/shared/models/openvino; break; fi
  done
fi
[ -n "$source_dir" ] && [ -d "$source_dir" ] || exit 0

target=$root/data/ml_models/eye/intel
copy() { # src dest: copies when missing or different
  if [ -f "$2" ] && cmp -s "$1" "$2"; then return 0; fi
  mkdir -p "$(dirname "$2")"
  cp "$1" "$2.tmp"
  chmod 0644 "$2.tmp"
  mv "$2.tmp" "$2"
  echo "setup: $(basename "$2") copied to $(dirname "$2")"
}

for net_dir in "$source_dir"/*/; do
  net=$(basename "$net_dir")
  [ "$net" = topology-only ] && continue
  for precision in FP32 FP16; do
    [ -f "$net_dir$precision/$net.xml" ] && [ -f "$net_dir$precision/$net.bin" ] || continue
    copy "$net_dir$precision/$net.xml" "$target/$net/$precision/$net.xml"
    copy "$net_dir$precision/$net.bin" "$target/$net/$precision/$net.bin"
  done
  if [ ! -f "$net_dir/FP32/$net.xml" ] && [ -f "$net_dir/FP16/$net.xml" ]; then
    copy "$net_dir/FP16/$net.xml" "$target/$net/FP32/$net.xml"
    copy "$net_dir/FP16/$net.bin" "$target/$net/FP32/$net.bin"
  fi
done

if [ -d "$source_dir/topology-only" ]; then
  for file in "$source_dir"/topology-only/*.xml; do
    copy "$file" "$root/.deps/openvino/topology-only/$(basename "$file")"
  done
fi
