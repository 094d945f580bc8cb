#!/usr/bin/env bash
# Sets up, builds, writes the demo movie and runs the main job on it: what the movie holds
# (swfinfo), how it plays (swfinfo --timeline), every frame rendered to PNG (swfrender), and a
# scripted click on its play button rendered with its sound (PNG frames and a WAV file).
# With a display ($DISPLAY set) it ends by playing the movie in a window (swfplay, through the
# plug-in); close the window or press q to end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
out=build/demo
mkdir -p "$out"
build/tools/swfdemo "$out/demo.swf"
build/tools/swfinfo "$out/demo.swf"
build/tools/swfinfo --timeline "$out/demo.swf"
build/tools/swfrender "$out/demo.swf" --all -o "$out/frames"
echo "demo: frames written to $out/frames/"
# The movie waits on its last frame (after tick 24); point at the play button, press, release:
# the chime rings and the movie plays again from "start".
cat >"$out/click.events" <<'EVENTS'
25 move 410 115
26 down 410 115
27 up 410 115
EVENTS
build/tools/swfrender "$out/demo.swf" --events "$out/click.events" --frames 0-39 \
  -o "$out/click" --audio "$out/demo.wav"
echo "demo: a click on the play button written to $out/click/ (frames) and $out/demo.wav (sound)"
build/tools/swfrender "$out/demo.swf" --events "$out/click.events" --frames 0-39 -o "$out/demo.mp4"
echo "demo: the same as a video with its sound in $out/demo.mp4"
if [ -n "${DISPLAY:-}" ] && [ -x build/tools/swfplay/swfplay ]; then
  echo "demo: playing $out/demo.swf in a window: click the round button to hear the chime and"
  echo "      play again, the square one to see its URL printed (close the window or press q to end)"
  build/tools/swfplay/swfplay --trace-dir "$out" "$out/demo.swf"
else
  echo "demo: no display (DISPLAY is not set), so the movie is not shown in a window"
fi
