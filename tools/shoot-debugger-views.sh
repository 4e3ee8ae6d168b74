#!/bin/sh
# Screenshots of the debugger on the demo cartridge, into docs/: the code list with the
# demo's labels (docs/debugger-labels.png) and the sprite viewer in play
# (docs/viewers-sprites.png). Taken by the window tests that check them, on an X
# server (Xvfb) so that the fonts are those of a desktop.
# Usage: tools/shoot-debugger-views.sh BUILD_DIR
set -eu
build=${1:?usage: tools/shoot-debugger-views.sh BUILD_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
[ -f "$build/demo/demo.gbc" ] || { echo "no demo cartridge in $build/demo (is sdcc installed?)" >&2; exit 2; }
export SDL_AUDIODRIVER=dummy KSTX_SHOT_DIR="$root/docs"
tests="DebugWndTest.DemoStopsAtItsLabelledMain:SpriteViewTest.DemoObjectsInPlay"
if command -v xvfb-run >/dev/null; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
        "$build/tests/kstx_ui_tests" --gtest_filter="$tests"
else
    echo "xvfb-run not found: the pictures are taken offscreen" >&2
    QT_QPA_PLATFORM=offscreen "$build/tests/kstx_ui_tests" --gtest_filter="$tests"
fi
