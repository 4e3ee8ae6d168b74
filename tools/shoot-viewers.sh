#!/bin/sh
# Screenshots of the palette, tile and map viewers on a colour program, into docs/.
# Usage: tools/shoot-viewers.sh BUILD_DIR [ROM]
# ROM defaults to the demo program built in BUILD_DIR. The pictures are taken by the
# viewers' colour-game test, which runs the program for ten emulated seconds first.
set -eu
build=${1:?usage: tools/shoot-viewers.sh BUILD_DIR [ROM]}
rom=${2:-$build/demo/demo.gbc}
root=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$rom" ] || { echo "no colour program at $rom" >&2; exit 2; }
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
KSTX_SHOT_ROM=$(realpath "$rom") KSTX_SHOT_DIR="$root/docs" \
    "$build/tests/kstx_ui_tests" --gtest_filter=ViewersTest.ColourGameInAllThreeViewers
