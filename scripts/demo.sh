#!/usr/bin/env bash
# Sets up, builds, writes the demo movie and runs the main job on it: what the movie holds
# (swfinfo), how it plays (swfinfo --timeline), and every frame rendered to PNG (swfrender).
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
