#include "render.h"

#include <cstring>

#include "machine.h"

namespace kstx {

namespace {

constexpr int kScreenWidth = 160;
constexpr int kScreenHeight = 144;
constexpr int kMaxSpritesPerLine = 10;
constexpr int kOamEntries = 40;

// Video RAM offsets within a bank; the attribute of a map entry sits in bank 1.
constexpr int kBankSize = 0x2000;
constexpr int kMap0 = 0x1800;
constexpr int kMap1 = 0x1C00;
constexpr int kSignedTileBase = 0x1000;

// LCDC bits.
constexpr uint8_t kLcdcObjOn = 0x02;
constexpr uint8_t kLcdcObjTall = 0x04;
constexpr uint8_t kLcdcBgMap1 = 0x08;
constexpr uint8_t kLcdcUnsignedTiles = 0x10;
constexpr uint8_t kLcdcWindowOn = 0x20;
constexpr uint8_t kLcdcWindowMap1 = 0x40;

// Attribute bits shared by map entries and sprites.
constexpr uint8_t kAttrPalette = 0x07;
constexpr uint8_t kAttrBank1 = 0x08;
constexpr uint8_t kAttrMonoPalette1 = 0x10;
constexpr uint8_t kAttrFlipX = 0x20;
constexpr uint8_t kAttrFlipY = 0x40;
constexpr uint8_t kAttrBehindBg = 0x80;

// One line in the making: the background/window colour number of each pixel (which
// the behind-background test needs after sprites have replaced colours) and its
// display colour. Static so that a line costs no allocation.
uint8_t gColourNumbers[kScreenWidth];
uint16_t gLine[kScreenWidth];

// A tile row's two plane bytes as eight 2-bit colour numbers, leftmost pixel in the
// top bits, built with two table look-ups instead of bit tests per pixel.
struct PlaneTables {
    uint16_t spread[256];   // bit i of a byte moved to bit 2i
    uint8_t reversed[256];   // the byte mirrored, for horizontal flips
    constexpr PlaneTables() : spread(), reversed() {
        for (int v = 0; v < 256; ++v) {
            for (int i = 0; i < 8; ++i) {
                if (v & (1 << i)) {
                    spread[v] = static_cast<uint16_t>(spread[v] | (1 << (2 * i)));
                    reversed[v] = static_cast<uint8_t>(reversed[v] | (0x80 >> i));
                }
            }
        }
    }
};
constexpr PlaneTables kPlanes;

inline unsigned TileRowColours(uint8_t low, uint8_t high, bool flipX) {
    if (flipX) {
        low = kPlanes.reversed[low];
        high = kPlanes.reversed[high];
    }
    return kPlanes.spread[low] | (kPlanes.spread[high] << 1);
}

inline int PixelColour(unsigned rowColours, int p) { return (rowColours >> (14 - 2 * p)) & 3; }

// Draws tiles of one map row into the line from screen x `x` to the right edge,
// starting at `column` and skipping the first `skip` pixels of the first tile.
void DrawMapRow(int mapRow, int column, int tileY, int x, int skip) {
    const uint8_t* vram = Mem.Vram;
    const bool unsignedTiles = Io(kLCDC) & kLcdcUnsignedTiles;
    while (x < kScreenWidth) {
        const int entry = mapRow + column;
        const uint8_t tile = vram[entry];
        const uint8_t attr = vram[kBankSize + entry];
        int address = unsignedTiles ? tile * 16 : kSignedTileBase + static_cast<int8_t>(tile) * 16;
        if (attr & kAttrBank1) address += kBankSize;
        const int row = (attr & kAttrFlipY) ? 7 - tileY : tileY;
        const unsigned colours =
            TileRowColours(vram[address + row * 2], vram[address + row * 2 + 1], attr & kAttrFlipX);
        const uint16_t* palette = &Video.BgPalDisplay[(attr & kAttrPalette) * 4];
        for (int p = skip; p < 8 && x < kScreenWidth; ++p, ++x) {
            const int colour = PixelColour(colours, p);
            gColourNumbers[x] = static_cast<uint8_t>(colour);
            gLine[x] = palette[colour];
        }
        skip = 0;
        column = (column + 1) & 31;
    }
}

void DrawBackground(int ly) {
    const int y = (Io(kSCY) + ly) & 0xFF;
    const int map = (Io(kLCDC) & kLcdcBgMap1) ? kMap1 : kMap0;
    const int scx = Io(kSCX);
    DrawMapRow(map + (y >> 3) * 32, scx >> 3, y & 7, 0, scx & 7);
}

void DrawWindow(int ly) {
    // The window's position is latched at line 0, and it counts only the lines it
    // actually shows, so a window hidden for some lines resumes with its next row.
    if (ly == 0) {
        Video.WindowStartY = Io(kWY);
        Video.WindowLine = 0;
    }
    const int wx = Io(kWX);
    if (Video.WindowStartY > ly || wx > 166 || !(Io(kLCDC) & kLcdcWindowOn)) return;
    const int line = Video.WindowLine++;
    const int map = (Io(kLCDC) & kLcdcWindowMap1) ? kMap1 : kMap0;
    const int startX = wx - 7;
    DrawMapRow(map + (line >> 3) * 32, 0, line & 7, startX < 0 ? 0 : startX,
               startX < 0 ? -startX : 0);
}

void DrawSprite(const uint8_t* entry, int ly, int height) {
    const int spriteX = entry[1];
    const uint8_t attr = entry[3];
    int row = ly - (entry[0] - 16);
    if (attr & kAttrFlipY) row = height - 1 - row;
    const int tile = height == 16 ? (entry[2] & 0xFE) : entry[2];
    int address = tile * 16 + row * 2;
    if (attr & kAttrBank1) address += kBankSize;
    const unsigned rowColours =
        TileRowColours(Mem.Vram[address], Mem.Vram[address + 1], attr & kAttrFlipX);

    // Monochrome games choose between the two sprite palettes with bit 4 alone.
    int palette = attr & kAttrPalette;
    if (!Machine.ColorPalettesUsed && (attr & kAttrMonoPalette1)) palette |= 1;
    const uint16_t* colours = &Video.ObjPalDisplay[palette * 4];

    const bool behind = attr & kAttrBehindBg;
    for (int i = 0; i < 8; ++i) {
        const int x = spriteX - 8 + i;
        if (x >= kScreenWidth) break;
        if (x < 0) continue;
        if (behind && gColourNumbers[x] != 0) continue;
        const int colour = PixelColour(rowColours, i);
        if (colour != 0) gLine[x] = colours[colour];
    }
}

void DrawSprites(int ly) {
    const uint8_t lcdc = Io(kLCDC);
    if (!(lcdc & kLcdcObjOn)) return;
    const int height = (lcdc & kLcdcObjTall) ? 16 : 8;

    // Ten entries per line in OAM order; one parked at X >= 168 still takes a place.
    int selected[kMaxSpritesPerLine];
    int count = 0;
    int places = 0;
    for (int n = 0; n < kOamEntries; ++n) {
        const uint8_t* entry = &Mem.Oam[n * 4];
        const int top = entry[0] - 16;
        if (ly < top || ly >= top + height) continue;
        if (entry[1] >= 168) {
            ++places;
        } else if (places < kMaxSpritesPerLine) {
            ++places;
            selected[count++] = n;
        }
    }
    // Highest entry first, so that the lowest entry ends on top.
    for (int k = count - 1; k >= 0; --k) DrawSprite(&Mem.Oam[selected[k] * 4], ly, height);
}

void FillLine(uint16_t colour) {
    for (uint16_t& pixel : gLine) pixel = colour;
}

// Copies the finished line into the bitmap; at scale 2 every colour becomes a 32-bit
// word of two equal pixels, written into both rows of the line.
void OutputLine(int ly) {
    if (Machine.LCDScaleFact == 1) {
        std::memcpy(HostRec.RowPointers[ly], gLine, sizeof gLine);
        return;
    }
    uint32_t doubled[kScreenWidth];
    for (int x = 0; x < kScreenWidth; ++x) doubled[x] = gLine[x] * 0x00010001u;
    std::memcpy(HostRec.RowPointers[ly * 2], doubled, sizeof doubled);
    std::memcpy(HostRec.RowPointers[ly * 2 + 1], doubled, sizeof doubled);
}

}  // namespace

int ColourCurve(int a, int b, int c) { return a + ((b - a) * (62 * c - c * c)) / 961; }

void BuildColourTable() {
    auto C = ColourCurve;
    for (int b = 0; b < 32; ++b) {
        for (int g = 0; g < 32; ++g) {
            for (int r = 0; r < 32; ++r) {
                // Each channel follows a steep curve whose ends shift with the other
                // channels, as the colour console's screen mixes them; all results
                // stay within 0..26, so white shows as a light grey.
                const int red = C(C(4, 14, g), C(24, 29, g), r) - 4;
                const int green = C(C(C(0, 5, r) + 4, C(0, 3, r) + 14, b),
                                    C(C(0, 3, r) + 24, C(0, 1, r) + 29, b), g) - 4;
                const int blue = C(C(C(0, 5, r) + 4, C(0, 3, r) + 14, g),
                                   C(C(0, 3, r) + 24, C(0, 1, r) + 29, g), b) - 4;
                Video.ColourTable[(b << 10) | (g << 5) | r] =
                    static_cast<uint16_t>((red << 10) | (green << 5) | blue);
            }
        }
    }
    Video.LcdOffColour = Video.ColourTable[0x7FFF];
}

void RenderScanline() {
    const int ly = Machine.LY;
    if (ly >= kScreenHeight) return;
    if (!Machine.LcdOnThisFrame) {
        FillLine(Video.LcdOffColour);
    } else {
        DrawBackground(ly);
        DrawWindow(ly);
        DrawSprites(ly);
    }
    OutputLine(ly);
}

void FillLcdBlank() {
    const int scale = Machine.LCDScaleFact;
    for (int y = 0; y < kScreenHeight * scale; ++y) {
        uint16_t* row = HostRec.RowPointers[y];
        for (int x = 0; x < kScreenWidth * scale; ++x) row[x] = Video.LcdOffColour;
    }
}

}  // namespace kstx
