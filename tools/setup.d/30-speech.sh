#!/usr/bin/env bash
# Speech: Vosk's shared library from the npm package vosk (packed and unpacked, never installed),
# Debian's pocketsphinx model linked where the fallback recogniser looks for it, and a placeholder
# for the speaker model folder that a user replaces (see README). No Vosk model can be fetched here:
# a user puts one in data/ml_models/speech/. Work already done is skipped.
set -euo pipefail
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
npm_dir=$root/.deps/npm
vosk_dir=$root/.deps/vosk
speech_dir=$root/data/ml_models/speech
mkdir -p "$npm_dir" "$vosk_dir" "$speech_dir"

vosk_pkg=vosk@0.3.39
vosk_lib=$vosk_dir/libvosk.so
vosk_sha=9f94ef218c32e271
if ! { [ -s "$vosk_lib" ] && sha256sum "$vosk_lib" | grep -q "^$vosk_sha"; }; then
  tgz=$npm_dir/vosk-0.3.39.tgz
  if [ ! -s "$tgz" ]; then
    echo "setup: npm pack $vosk_pkg" >&2
    (cd "$npm_dir" && npm pack "$vosk_pkg" --silent >/dev/null)
  fi
  tmp=$(mktemp "$vosk_lib.XXXXXX")
  tar -xzOf "$tgz" package/lib/linux-x86_64/libvosk.so >"$tmp"
  if ! sha256sum "$tmp" | grep -q "^$vosk_sha"; then
    rm -f "$tmp"
    echo "setup: libvosk.so from $tgz does not have the expected checksum" >&2
    exit 1
  fi
  chmod 0755 "$tmp"
  mv "$tmp" "$vosk_lib"
  echo "setup: Vosk library unpacked to $vosk_lib"
fi

# The folder names are those of "modules/speech/pocketsphinx_model" and "modules/speech/speaker_id"
# in the shipped data/config.json.
pocketsphinx_model=/usr/share/pocketsphinx/model/en-us
if [ ! -d "$pocketsphinx_model" ]; then
  echo "setup: $pocketsphinx_model is missing (package pocketsphinx-en-us)" >&2
  exit 1
fi
if [ "$(readlink "$speech_dir/pocketsphinx-en-us" 2>/dev/null)" != "$pocketsphinx_model" ]; then
  ln -sfn "$pocketsphinx_model" "$speech_dir/pocketsphinx-en-us"
fi

speaker_dir=$speech_dir/vosk-model-spk-0.4
if [ ! -e "$speaker_dir" ]; then
  mkdir -p "$speaker_dir"
  cat >"$speaker_dir/PLACEHOLDER.txt" <<'TEXT'
Placeholder for Vosk's speaker identification model. Voice commands do not need it.
To identify speakers, replace this folder with the unpacked vosk-model-spk-0.4 from
https://alphacephei.com/vosk/models (see README.md, "Speech").
TEXT
fi
