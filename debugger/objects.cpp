#include "objects.h"

#include "machine.h"

namespace kstx {

std::array<ObjectInfo, kObjectCount> ReadObjects() {
    std::array<ObjectInfo, kObjectCount> objects{};
    const uint8_t lcdc = Io(kLCDC);
    const int height = (lcdc & kLcdcObjTall) ? 16 : 8;
    const bool colour = Machine.ColorPalettesUsed != 0;
    int picked = 0;
    for (int n = 0; n < kObjectCount; ++n) {
        const uint8_t* entry = &Mem.Oam[n * 4];
        ObjectInfo& o = objects[n];
        o.index = n;
        o.y = entry[0];
        o.x = entry[1];
        o.tile = entry[2];
        o.attributes = entry[3];
        o.height = height;
        o.palette = colour ? (o.attributes & kAttrPalette) : ((o.attributes & kAttrMonoPalette1) ? 1 : 0);
        o.bank1 = colour && (o.attributes & kAttrBank1);
        o.flipX = o.attributes & kAttrFlipX;
        o.flipY = o.attributes & kAttrFlipY;
        o.behindBackground = o.attributes & kAttrBehindBg;
        const int top = o.y - 16;
        o.onLine = Machine.LY >= top && Machine.LY < top + height;
        // The LCD takes the first ten that cover the line, wherever they stand across it.
        o.selectedOnLine = o.onLine && picked < kObjectsPerLine;
        if (o.onLine) ++picked;
    }
    return objects;
}

ObjectPixels DecodeObject(const ObjectInfo& object) {
    ObjectPixels pixels{};
    const int first = object.height == 16 ? (object.tile & 0xFE) : object.tile;
    const int bank = object.bank1 ? kVramBankSize : 0;
    for (int half = 0; half < object.height / 8; ++half) {
        // Flipped upside down, an 8 x 16 object shows its second tile on top.
        const int tile = first + (object.flipY && object.height == 16 ? 1 - half : half);
        const TilePixels part = DecodeTile(bank + tile * kTileBytes, object.flipX, object.flipY);
        for (int y = 0; y < 8; ++y) pixels[half * 8 + y] = part[y];
    }
    return pixels;
}

std::array<uint16_t, 4> ObjectColours(const ObjectInfo& object) {
    std::array<uint16_t, 4> colours;
    for (int c = 0; c < 4; ++c) colours[c] = Video.ObjPalDisplay[object.palette * 4 + c];
    return colours;
}

}  // namespace kstx
