#!/usr/bin/env bash
# Sets everything up, builds everything (the plug-in lands in build/release/Plinkwell.so,
# the renderer in build/release/tools/render/plinkwell-render) and renders the demo: a
# short phrase through each factory program, a sound file and a spectrogram each, into
# build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh main

cmake --preset release > /dev/null
cmake --build --preset release --parallel "$(nproc)"
build/release/tools/render/plinkwell-render --demo build/demo
echo "Demo written to build/demo/"
