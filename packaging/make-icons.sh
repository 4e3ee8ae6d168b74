#!/bin/sh
# Makes the desktop icons in icons/hicolor from the program's own icon, forms/icon.png
# (32 x 32). Run it again after changing that picture; the results are kept in the
# repository, so a build needs no image tools.
set -e
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    out="icons/hicolor/${size}x${size}/apps/kestrix.png"
    mkdir -p "$(dirname "$out")"
    if [ "$size" -le 32 ]; then
        filter=Box       # smaller: pixels averaged
    else
        filter=Point     # larger: each pixel a square block, as drawn
    fi
    convert ../forms/icon.png -background none -filter "$filter" -resize "${size}x${size}" \
        -define png:exclude-chunks=date,time -strip "PNG32:$out"
done
