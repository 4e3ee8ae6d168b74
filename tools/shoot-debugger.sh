#!/bin/sh
# Makes docs/debugger.png: the debugger window stopped in a real program.
#   tools/shoot-debugger.sh [ROM] [BUILD-DIR]
# Builds libkstxcore in BUILD-DIR (default build), compiles the small driver in
# tools/shoot-debugger against it and runs it headless.
set -e
SRC=$(cd "$(dirname "$0")/.." && pwd)
ROM=${1:-$SRC/../shared/roms/blargg/cpu_instrs/individual/01-special.gb}
BUILD=${2:-$SRC/build}
[ -f "$ROM" ] || { echo "shoot-debugger: no ROM at $ROM" >&2; exit 2; }
[ -f "$BUILD/build.ninja" ] || cmake -S "$SRC" -B "$BUILD" -G Ninja >/dev/null
ninja -C "$BUILD" -j2 kstxcore >/dev/null
DRIVER="$BUILD/shoot-debugger"
c++ -std=c++20 -O2 -fPIC -I"$SRC/include" "$SRC/tools/shoot-debugger/main.cpp" -o "$DRIVER" \
    $(pkg-config --cflags --libs Qt6Widgets) -L"$BUILD" -lkstxcore -Wl,-rpath,"$BUILD"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
    "$DRIVER" "$ROM" "$SRC/docs/debugger.png"
echo "wrote $SRC/docs/debugger.png"
