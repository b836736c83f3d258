#!/usr/bin/env bash
# Installs everything Vexmoro needs on Debian 12. Idempotent: quick when all is present.
# Each tools/setup.d/*.sh fragment then fetches or prepares its own assets (models, runtimes).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  build-essential clang cmake pkg-config git ca-certificates
  libclang-rt-14-dev  # libFuzzer and the sanitizers, for the fuzz targets of the clang build
  libopencv-dev libdlib-dev libdlib-data nlohmann-json3-dev libpugixml-dev
  portaudio19-dev libsndfile1-dev libpocketsphinx-dev pocketsphinx-en-us libpcre2-dev
  libx11-dev libxtst-dev libxrandr-dev libxinerama-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb openbox xdotool wmctrl xclip x11-utils x11-xserver-utils xdg-utils zenity
  pulseaudio pulseaudio-utils espeak-ng sox libfst-tools
  libdnnl-dev  # oneDNN: the body landmark network's faster engine
  ocl-icd-opencl-dev  # oneDNN's CMake package looks for OpenCL, which Debian only recommends
  python3 python3-onnx python3-numpy python3-flatbuffers opencv-doc python3-skimage
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# The machine may carry its own Node.js; Debian's is only needed where there is none.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  # Installing needs root: as root (CI, containers) directly, otherwise through sudo.
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: not running as root and sudo is missing: install the packages above as root, then run this again" >&2
      exit 1
    fi
    echo "setup: not running as root: installing with sudo, which may ask for your password"
    as_root=(sudo)
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

shopt -s nullglob
for fragment in "$root"/tools/setup.d/*.sh; do
  bash "$fragment" "$root"
done
