// The 40 objects (sprites) of OAM as the sprite viewer shows them: position, tile,
// palette and attributes decoded, and which of them cover the line the LCD is on, in
// the order the LCD picks them (the first ten in OAM order).
#pragma once

#include <array>
#include <cstdint>

#include "tiles.h"

namespace kstx {

constexpr int kObjectCount = 40;
constexpr int kObjectsPerLine = 10;

struct ObjectInfo {
    int index;
    int y, x;         // as OAM holds them: the screen position is (x - 8, y - 16)
    int tile;         // as OAM holds it; an 8 x 16 object uses tile & FE, then tile | 1
    uint8_t attributes;
    int height;       // 8 or 16, from LCDC bit 2
    int palette;      // the object palette: 0-7 (colour), 0-1 (OBP0, OBP1)
    bool bank1;       // tile data from video RAM bank 1 (colour only)
    bool flipX, flipY, behindBackground;
    bool onLine;      // covers the current line
    bool selectedOnLine;  // one of the ten the LCD takes for it (drawn unless parked at X >= 168)
};

// Every object, for the LCD's current line (LY) and LCDC.
std::array<ObjectInfo, kObjectCount> ReadObjects();

// The colour numbers (0-3) of an object's pixels, [y][x], flips applied; `height` rows.
using ObjectPixels = std::array<TileRow, 16>;
ObjectPixels DecodeObject(const ObjectInfo& object);

// The four display colours of an object's palette (colour 0 is transparent).
std::array<uint16_t, 4> ObjectColours(const ObjectInfo& object);

}  // namespace kstx
