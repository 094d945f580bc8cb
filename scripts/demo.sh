#!/usr/bin/env bash
# Sets up, builds, writes the demo movie and runs the main job on it: what the movie holds
# (swfinfo), how it plays (swfinfo --timeline), and every frame rendered to PNG (swfrender).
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
if [ -n "${DISPLAY:-}" ] && [ -x build/tools/swfplay/swfplay ]; then
  echo "demo: playing $out/demo.swf in a window (close it or press q to end)"
  build/tools/swfplay/swfplay --trace-dir "$out" "$out/demo.swf"
else
  echo "demo: no display (DISPLAY is not set), so the movie is not shown in a window"
fi
