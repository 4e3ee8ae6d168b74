#include "tiles.h"

#include "machine.h"

namespace kstx {

TileRow DecodeTileRow(uint8_t low, uint8_t high, bool flipX) {
    TileRow colours;
    for (int x = 0; x < 8; ++x) {
        const int bit = flipX ? x : 7 - x;
        colours[x] = static_cast<uint8_t>((((high >> bit) & 1) << 1) | ((low >> bit) & 1));
    }
    return colours;
}

TilePixels DecodeTile(int offset, bool flipX, bool flipY) {
    TilePixels pixels;
    for (int y = 0; y < 8; ++y) {
        const int row = offset + 2 * (flipY ? 7 - y : y);
        pixels[y] = DecodeTileRow(Mem.Vram[row], Mem.Vram[row + 1], flipX);
    }
    return pixels;
}

MapEntry ReadMapEntry(int offset, bool unsignedTiles, bool withAttributes) {
    MapEntry entry{};
    entry.number = Mem.Vram[offset];
    entry.tile = TileInBank(entry.number, unsignedTiles);
    if (withAttributes) {
        const uint8_t attributes = Mem.Vram[kVramBankSize + offset];
        if (attributes & kAttrBank1) entry.tile += kTilesPerBank;
        entry.flipX = attributes & kAttrFlipX;
        entry.flipY = attributes & kAttrFlipY;
        entry.palette = attributes & kAttrPalette;
    }
    return entry;
}

}  // namespace kstx
