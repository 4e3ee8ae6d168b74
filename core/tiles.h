// Tile data and background maps as video RAM holds them: the one reading of their
// formats for the tile and map viewers, kstx-run's screen text and the renderer's
// tests. The renderer's scanline loop keeps a table-driven row decoder of its own,
// tested against DecodeTileRow.
#pragma once

#include <array>
#include <cstdint>

#include "hardware.h"

namespace kstx {

// Offsets in Mem.Vram: two 8 KiB banks, each with 384 tiles of 16 bytes from 8000 and,
// in bank 0, the two 32 x 32 maps at 9800 and 9C00 (their attributes in bank 1).
constexpr int kVramBankSize = 0x2000;
constexpr int kTileBytes = 16;
constexpr int kTilesPerBank = 384;
constexpr int kMap0 = 0x1800;
constexpr int kMap1 = 0x1C00;
constexpr int kMapSide = 32;

// The tile of a bank that a map's tile number names: 0-255 from 8000 when LCDC bit 4
// is set, else -128-127 around 9000, that is 256-383 then 128-255.
constexpr int TileInBank(uint8_t number, bool unsignedTiles) {
    return unsignedTiles ? number : 256 + static_cast<int8_t>(number);
}

// Tiles are numbered across both banks, 384 to a bank: the offset of tile `tile`.
constexpr int TileOffset(int tile) {
    return tile / kTilesPerBank * kVramBankSize + tile % kTilesPerBank * kTileBytes;
}

// The maps LCDC chooses for the background and for the window.
constexpr int BackgroundMap(uint8_t lcdc) { return (lcdc & kLcdcBgMap1) ? kMap1 : kMap0; }
constexpr int WindowMap(uint8_t lcdc) { return (lcdc & kLcdcWindowMap1) ? kMap1 : kMap0; }

// The offset of the entry at `row`, `column` of `map`; both wrap at 32.
constexpr int MapEntryOffset(int map, int row, int column) {
    return map + (row & (kMapSide - 1)) * kMapSide + (column & (kMapSide - 1));
}

// The colour numbers (0-3) of the eight pixels of a tile row, leftmost first, from
// its two plane bytes: bit 7 is the leftmost pixel, the low plane gives bit 0 of its
// colour number. A horizontal flip reads the bits the other way.
using TileRow = std::array<uint8_t, 8>;
TileRow DecodeTileRow(uint8_t low, uint8_t high, bool flipX);

// The pixels of the tile at `offset` of Mem.Vram, [y][x], flips applied.
using TilePixels = std::array<TileRow, 8>;
TilePixels DecodeTile(int offset, bool flipX, bool flipY);

struct MapEntry {
    uint8_t number;  // the map byte as stored
    int tile;        // numbered across both banks, as TileOffset takes it
    bool flipX, flipY;
    int palette;  // background colour palette 0-7
};

// The map entry at `offset` of Mem.Vram. Without attributes (a monochrome game has
// none, whatever bank 1 holds) the tile is in bank 0, unflipped, palette 0.
MapEntry ReadMapEntry(int offset, bool unsignedTiles, bool withAttributes);

}  // namespace kstx
