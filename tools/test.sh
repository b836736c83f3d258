#!/usr/bin/env bash
# Sets up, builds with g++ and with clang++, and runs every test headless on the g++ build: a
# private X server with a window manager and a PulseAudio server with a null sink are started
# here and stopped by PID when the run ends.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VEXMORO_BUILD_DIR:-$root/build}
bash "$root/tools/setup.sh"
bash "$root/tools/build.sh"
# The code must also compile with clang (libstdc++); the suite runs on the g++ build.
# VEXMORO_SKIP_CLANG=1 leaves the clang build (and with it the fuzz targets) out of a quick run.
if [ -z "${VEXMORO_SKIP_CLANG:-}" ]; then
  VEXMORO_BUILD_DIR="$build-clang" VEXMORO_CXX=clang++ bash "$root/tools/build.sh"
fi

pids=()
pulse_dir=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "$pulse_dir" ]; then rm -rf "$pulse_dir"; fi
}
trap cleanup EXIT

# Xvfb picks a free display number itself, so runs side by side never share a server.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$displayfile")
rm -f "$displayfile"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
pids+=($!)

# A private PulseAudio server (its own runtime folder, so parallel runs and other users never meet)
# with a null sink; the sink's monitor is the default source, so PortAudio's default input hears
# what is played into the sink. Tests that play speech make sinks of their own on this server.
pulse_dir=$(mktemp -d)
export XDG_RUNTIME_DIR=$pulse_dir PULSE_RUNTIME_PATH=$pulse_dir/pulse
HOME=$pulse_dir pulseaudio --daemonize=no --exit-idle-time=-1 --use-pid-file=no -n \
  --load="module-native-protocol-unix auth-anonymous=1" \
  --load="module-null-sink sink_name=vexmoro_test_sink" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-source vexmoro_test_sink.monitor >/dev/null 2>&1 || echo "test: no PulseAudio server; speech tests skip" >&2

# The person's own data folder of a program that tests start, and the notes it keeps of its runs,
# lie in this run's folder, never in the real home.
export XDG_DATA_HOME=$pulse_dir/data XDG_STATE_HOME=$pulse_dir/state

export VEXMORO_TEST_ARTIFACTS=${VEXMORO_TEST_ARTIFACTS:-$root/test-artifacts}
mkdir -p "$VEXMORO_TEST_ARTIFACTS"
cd "$build"
# Not exec: the servers above are stopped when this script exits, after the tests.
if [ $# -gt 0 ]; then
  ctest --output-on-failure -j "$(nproc)" --timeout 600 "$@"
  exit
fi

status=0
# A whole run also runs each fuzz target of the clang build (fuzz/) for a few seconds, its seeds
# first (the inputs that once crashed or hung among them). A crash, a hang or undefined behaviour
# fails the run; the input is kept in the artifacts folder. Inputs found on the way are dropped.
fuzz_scratch=$(mktemp -d)
for target in "$build-clang"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  mkdir -p "$fuzz_scratch/$name"
  if ! "$target" -max_total_time="${VEXMORO_FUZZ_SECONDS:-5}" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$fuzz_scratch/$name/" "$fuzz_scratch/$name" "$root/fuzz/corpus/$name" \
      >"$fuzz_scratch/$name.log" 2>&1; then
    mkdir -p "$VEXMORO_TEST_ARTIFACTS/fuzz_$name"
    cp "$fuzz_scratch/$name.log" "$fuzz_scratch/$name"/{crash,timeout,oom,leak}-* "$VEXMORO_TEST_ARTIFACTS/fuzz_$name/" 2>/dev/null || true
    echo "test: fuzz_$name failed; log and input in $VEXMORO_TEST_ARTIFACTS/fuzz_$name" >&2
    tail -n 30 "$fuzz_scratch/$name.log" >&2
    status=1
  else
    echo "test: fuzz_$name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$fuzz_scratch/$name.log")"
  fi
done
rm -rf "$fuzz_scratch"
# Tests that speak into the null sink and listen in real time run on their own after the rest: with
# the whole suite beside them the sound server drops parts of clips and the recogniser falls behind.
realtime='^(NoMicrophone|Microphone|SpeechProgram|VoiceTyping|VoiceTypingProgram|CustomGestureProgram)\.'
ctest --output-on-failure -j "$(nproc)" --timeout 600 -E "$realtime" || status=$?
ctest --output-on-failure --timeout 600 -R "$realtime" || status=$?
exit "$status"
