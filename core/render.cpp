#include "render.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "io.h"
#include "machine.h"
#include "tiles.h"

namespace kstx {

namespace {

constexpr int kMaxSpritesPerLine = 10;
constexpr int kOamEntries = 40;

// One line in the making: the background/window colour number of each pixel (which
// the priority tests need after sprites have replaced colours) and its display
// colour. Static so that a line costs no allocation. Tiles are always drawn whole, so
// a margin on each side takes the pixels that fall off the screen.
constexpr int kMargin = 8;
uint8_t gColourNumberBuffer[kMargin + kScreenWidth + kMargin];
uint16_t gLineBuffer[kMargin + kScreenWidth + kMargin];
uint8_t* const gColourNumbers = gColourNumberBuffer + kMargin;
uint16_t* const gLine = gLineBuffer + kMargin;

// Bit 2 of a colour-number entry: a colour game's map entry asked for its colours 1-3
// to cover every sprite, and this pixel is one of them.
constexpr uint8_t kOverSprites = 0x04;

// Plane bytes spread out to one byte per pixel in screen order (bit 7 first), so
// that a tile row's eight colour numbers come from two look-ups and one OR.
struct PlaneTables {
    uint8_t pixels[256][8];
    uint8_t reversed[256];  // the byte mirrored, for horizontal flips
    constexpr PlaneTables() : pixels(), reversed() {
        for (int v = 0; v < 256; ++v) {
            for (int p = 0; p < 8; ++p) {
                pixels[v][p] = static_cast<uint8_t>((v >> (7 - p)) & 1);
                if (v & (1 << p)) reversed[v] = static_cast<uint8_t>(reversed[v] | (0x80 >> p));
            }
        }
    }
};
constexpr PlaneTables kPlanes;

}  // namespace

void DecodeTileRowFast(uint8_t low, uint8_t high, bool flipX, uint8_t* colours) {
    if (flipX) {
        low = kPlanes.reversed[low];
        high = kPlanes.reversed[high];
    }
    // Each byte holds 0 or 1, so the shift and the OR never carry between pixels.
    uint64_t lowBits, highBits;
    std::memcpy(&lowBits, kPlanes.pixels[low], 8);
    std::memcpy(&highBits, kPlanes.pixels[high], 8);
    const uint64_t both = lowBits | (highBits << 1);
    std::memcpy(colours, &both, 8);
}

namespace {

// Four pixels of one background palette in display colours, straight from the two
// plane nibbles that hold them: entry (high nibble << 4 | low nibble), leftmost pixel
// in the lowest 16 bits. Made again whenever the palette no longer holds the colours
// an entry set was made from, so it is only a cache of the palette registers.
struct PaletteQuads {
    uint64_t madeFrom[8];  // each palette's four colours as the sets were made; 15-bit
                           // colours never match the all-ones start
    uint64_t quads[8][256];
};
PaletteQuads gPaletteQuads = [] {
    PaletteQuads initial{};
    for (uint64_t& colours : initial.madeFrom) colours = ~uint64_t{0};
    return initial;
}();

[[gnu::noinline]] void MakePaletteQuads(int index, uint64_t colours) {
    const uint16_t* palette = &Video.BgPalDisplay[index * 4];
    gPaletteQuads.madeFrom[index] = colours;
    for (int entry = 0; entry < 256; ++entry) {
        uint64_t quad = 0;
        for (int p = 0; p < 4; ++p) {
            const int bit = 3 - p;
            const int number = ((entry >> bit) & 1) | ((entry >> (4 + bit)) & 1) << 1;
            quad |= uint64_t{palette[number]} << (16 * p);
        }
        gPaletteQuads.quads[index][entry] = quad;
    }
}

// The four-pixel set of background palette `index`, made again if the palette changed.
inline const uint64_t* PaletteQuadsOf(int index) {
    uint64_t colours;
    std::memcpy(&colours, &Video.BgPalDisplay[index * 4], sizeof colours);
    if (colours != gPaletteQuads.madeFrom[index]) MakePaletteQuads(index, colours);
    return gPaletteQuads.quads[index];
}

// Marks the pixels of colour 1-3 among eight colour numbers as covering sprites. Each
// byte holds 0-3, so adding 3 sets its bit 2 exactly when it is not 0, with no carry
// into the next byte.
void MarkOverSprites(uint8_t* colours) {
    uint64_t bytes;
    std::memcpy(&bytes, colours, 8);
    bytes |= (bytes + 0x0303030303030303u) & (0x0101010101010101u * kOverSprites);
    std::memcpy(colours, &bytes, 8);
}

// The colour numbers of four pixels from the two plane nibbles that hold them, indexed
// like a palette's quads: leftmost pixel in the lowest byte.
constexpr auto kNumberQuads = [] {
    std::array<uint32_t, 256> quads{};
    for (int entry = 0; entry < 256; ++entry) {
        for (int p = 0; p < 4; ++p) {
            const int bit = 3 - p;
            const uint32_t number = ((entry >> bit) & 1) | ((entry >> (4 + bit)) & 1) << 1;
            quads[entry] |= number << (8 * p);
        }
    }
    return quads;
}();

// Draws tiles of one map row into the line from screen x `x` to the right edge,
// starting at `column` and skipping the first `skip` pixels of the first tile, with
// their colour numbers when `Numbers` (sprites on the line need them). Without
// `Attributes` every entry's attributes are 0: bank 0, no flips, palette 0.
// In a colour game, attribute bit 7 puts a tile's colours 1-3 over sprites.
template <bool ColourGame, bool Numbers, bool Attributes>
void DrawTiles(int mapRow, unsigned column, int tileY, int x, int skip) {
    const uint8_t* vram = Mem.Vram;
    // Signed tile numbers count from tile 256: flipping bit 7 and starting 128 tiles on
    // gives TileInBank(tile, unsignedTiles) without a test per tile.
    const bool unsignedTiles = Io(kLCDC) & kLcdcUnsignedTiles;
    const int tileFlip = unsignedTiles ? 0 : 0x80;
    const int tileBase = unsignedTiles ? 0 : 128 * kTileBytes;
    // The line's two bytes in the first tile, by the entry's bank and vertical flip.
    static_assert(kAttrBank1 >> 3 == 1 && kAttrFlipY >> 5 == 2);
    const uint8_t* const tiles = vram + tileBase;
    const uint8_t* const lineBytes[4] = {tiles + tileY * 2, tiles + kVramBankSize + tileY * 2,
                                         tiles + (7 - tileY) * 2, tiles + kVramBankSize + (7 - tileY) * 2};
    const uint8_t* const entries = vram + mapRow;
    // Each palette's quads, looked up at its first tile: palettes do not change within a line.
    const uint64_t* quadsOf[8] = {};
    const uint64_t* const plainQuads = Attributes ? nullptr : PaletteQuadsOf(0);
    for (x -= skip; x < kScreenWidth; x += 8) {
        const unsigned tile = entries[column] ^ tileFlip;
        const uint8_t attr = Attributes ? entries[kVramBankSize + column] : 0;
        const uint8_t* const bytes = lineBytes[(attr >> 3 & 1) | (attr >> 5 & 2)] + tile * kTileBytes;
        uint8_t low = bytes[0], high = bytes[1];
        if (attr & kAttrFlipX) {
            low = kPlanes.reversed[low];
            high = kPlanes.reversed[high];
        }
        const int leftEntry = (high & 0xF0) | low >> 4, rightEntry = (high & 0x0F) << 4 | (low & 0x0F);
        if (Numbers) {
            const uint32_t numbers[2] = {kNumberQuads[leftEntry], kNumberQuads[rightEntry]};
            std::memcpy(&gColourNumbers[x], numbers, sizeof numbers);
            if (ColourGame && (attr & kAttrBgOverObj)) MarkOverSprites(&gColourNumbers[x]);
        }
        const uint64_t* quads = plainQuads;
        if (Attributes) {
            const uint64_t*& of = quadsOf[attr & kAttrPalette];
            if (!of) of = PaletteQuadsOf(attr & kAttrPalette);
            quads = of;
        }
        const uint64_t pixels[2] = {quads[leftEntry], quads[rightEntry]};
        std::memcpy(&gLine[x], pixels, sizeof pixels);
        column = (column + 1) & (kMapSide - 1);
    }
}

// A map row whose 32 entries all have attributes 0 (every row of a monochrome game,
// many of a colour game) is drawn by the loop that reads none.
template <bool ColourGame, bool Numbers>
void DrawMapRow(int mapRow, int column, int tileY, int x, int skip) {
    uint64_t attributes[kMapSide / 8];
    static_assert(sizeof attributes == kMapSide);
    std::memcpy(attributes, &Mem.Vram[kVramBankSize + mapRow], sizeof attributes);
    if ((attributes[0] | attributes[1] | attributes[2] | attributes[3]) == 0)
        DrawTiles<ColourGame, Numbers, false>(mapRow, column, tileY, x, skip);
    else
        DrawTiles<ColourGame, Numbers, true>(mapRow, column, tileY, x, skip);
}

// The background, then the window over it. The window counts only the lines it
// actually shows, so a window hidden for some lines resumes with its next row.
template <bool ColourGame, bool Numbers>
void DrawBackgroundAndWindow(int ly) {
    const int y = (Io(kSCY) + ly) & 0xFF;
    const int scx = Io(kSCX);
    DrawMapRow<ColourGame, Numbers>(BackgroundMap(Io(kLCDC)) + (y >> 3) * kMapSide, scx >> 3, y & 7, 0,
                                    scx & 7);
    const int wx = Io(kWX);
    if (Video.WindowStartY > ly || wx > 166 || !(Io(kLCDC) & kLcdcWindowOn)) return;
    const int line = Video.WindowLine++;
    const int startX = wx - 7;
    DrawMapRow<ColourGame, Numbers>(WindowMap(Io(kLCDC)) + (line >> 3) * kMapSide, 0, line & 7,
                                    startX < 0 ? 0 : startX, startX < 0 ? -startX : 0);
}

template <bool ColourGame>
void DrawBackgroundAndWindow(int ly, bool numbers) {
    if (numbers)
        DrawBackgroundAndWindow<ColourGame, true>(ly);
    else
        DrawBackgroundAndWindow<ColourGame, false>(ly);
}

// How the line's sprites are drawn: which palettes and banks their attributes reach,
// and which background pixels cover them.
struct SpriteRules {
    int height;
    bool colourGame;
    bool backgroundMayCover;  // a colour game clears LCDC bit 0 to put sprites over all
};

void DrawSprite(const uint8_t* entry, int ly, const SpriteRules& rules) {
    const int spriteX = entry[1];
    const uint8_t attr = entry[3];
    int row = ly - (entry[0] - 16);
    if (attr & kAttrFlipY) row = rules.height - 1 - row;
    const int tile = rules.height == 16 ? (entry[2] & 0xFE) : entry[2];
    int address = tile * kTileBytes + row * 2;
    // A monochrome game knows nothing of bits 0-3, and some leave bits there: only
    // bit 4 counts, choosing between the two sprite palettes.
    int palette = (attr & kAttrMonoPalette1) ? 1 : 0;
    if (rules.colourGame) {
        palette = attr & kAttrPalette;
        if (attr & kAttrBank1) address += kVramBankSize;
    }
    uint8_t rowColours[8];
    DecodeTileRowFast(Mem.Vram[address], Mem.Vram[address + 1], attr & kAttrFlipX, rowColours);
    const uint16_t* colours = &Video.ObjPalDisplay[palette * 4];

    // The background pixels that cover this sprite: colours 1-3 for a sprite behind
    // the background, else those of tiles marked as covering sprites.
    uint8_t coveredBy = (attr & kAttrBehindBg) ? 0x03 : kOverSprites;
    if (!rules.backgroundMayCover) coveredBy = 0;
    for (int i = 0; i < 8; ++i) {
        const int x = spriteX - 8 + i;
        if (x >= kScreenWidth) break;
        if (x < 0) continue;
        if (gColourNumbers[x] & coveredBy) continue;
        const int colour = rowColours[i];
        if (colour != 0) gLine[x] = colours[colour];
    }
}

// Four OAM entries, in a vector the compiler spreads over one register.
using OamGroup = uint8_t __attribute__((vector_size(16)));
constexpr int kEntriesPerGroup = sizeof(OamGroup) / 4;
static_assert(kOamEntries % kEntriesPerGroup == 0);
// The Y bytes of the two entries in each half of a group.
constexpr uint64_t kYBytes = 0x000000FF000000FFu;

// The line's sprites in OAM order, as the OAM search finds them. Returns their count.
int SelectSprites(int ly, int height, int (&selected)[kMaxSpritesPerLine]) {
    // Ten entries per line in OAM order; one parked at X >= 168 still takes a place.
    int count = 0;
    int places = 0;
    // Lines above a sprite wrap to large numbers, so one unsigned test covers both ends;
    // in bytes it holds too, as no Y is more than 239 lines below the line.
    const uint8_t lineOnTop = static_cast<uint8_t>(ly + 16);
    const uint8_t rows = static_cast<uint8_t>(height);
    for (int group = 0; group < kOamEntries; group += kEntriesPerGroup) {
        // Most entries are on no given line: four are ruled out at once.
        OamGroup bytes;
        std::memcpy(&bytes, &Mem.Oam[group * 4], sizeof bytes);
        const OamGroup below = lineOnTop - bytes;
        const auto onLine = below < rows;
        uint64_t halves[2];
        std::memcpy(halves, &onLine, sizeof halves);
        if (((halves[0] | halves[1]) & kYBytes) == 0) continue;
        for (int n = group; n < group + kEntriesPerGroup; ++n) {
            const uint8_t* entry = &Mem.Oam[n * 4];
            if (static_cast<uint8_t>(lineOnTop - entry[0]) >= rows) continue;
            if (entry[1] >= 168) {
                ++places;
            } else if (places < kMaxSpritesPerLine) {
                ++places;
                selected[count++] = n;
            }
        }
    }
    return count;
}

// Sorts sprites by X, keeping the OAM order among equal X.
void SortByX(int* sprites, int count) {
    for (int k = 1; k < count; ++k) {
        const int n = sprites[k];
        int j = k;
        for (; j > 0 && Mem.Oam[sprites[j - 1] * 4 + 1] > Mem.Oam[n * 4 + 1]; --j) sprites[j] = sprites[j - 1];
        sprites[j] = n;
    }
}

// The sprites the running line's OAM search found, for its transfer and then its
// drawing; a line drawn without a transfer before it searches as it is drawn.
struct LineSprites {
    int ly = -1, height = 0, count = 0;
    int selected[kMaxSpritesPerLine];
};
LineSprites gLineSprites;

const LineSprites& SpritesOfLine(int ly, int height) {
    if (gLineSprites.ly != ly || gLineSprites.height != height) {
        gLineSprites.ly = ly;
        gLineSprites.height = height;
        gLineSprites.count = SelectSprites(ly, height, gLineSprites.selected);
    }
    return gLineSprites;
}

void FillLine(uint16_t colour) {
    for (int x = 0; x < kScreenWidth; ++x) gLine[x] = colour;
}

uint64_t gPictureVersion = 1;
uint64_t gRowChangedAt[kScreenHeight];
bool gTrackingRows = false;

// Copies `bytes` over `row`, and while tracking marks the picture's row `ly` when they
// differ. Inlined with a constant size, as the plain copy was: it runs for every line.
template <size_t kBytes>
[[gnu::always_inline]] inline void ReplaceRow(int ly, void* row, const void* bytes) {
    if (gTrackingRows) {
        if (std::memcmp(row, bytes, kBytes) == 0) return;
        gRowChangedAt[ly] = ++gPictureVersion;
    }
    std::memcpy(row, bytes, kBytes);
}

// Copies the finished line into the bitmap; at scale 2 every colour becomes a 32-bit
// word of two equal pixels, written into both rows of the line.
[[gnu::always_inline]] inline void OutputLine(int ly) {
    if (Machine.LCDScaleFact == 1) {
        ReplaceRow<kScreenWidth * sizeof gLine[0]>(ly, HostRec.RowPointers[ly], gLine);
        return;
    }
    // The two rows of a line are alike: the first tells whether the line changed.
    uint32_t doubled[kScreenWidth];
    for (int x = 0; x < kScreenWidth; ++x) doubled[x] = gLine[x] * 0x00010001u;
    ReplaceRow<sizeof doubled>(ly, HostRec.RowPointers[ly * 2], doubled);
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
    if (ly == 0) {
        // The window's position is latched at line 0.
        Video.WindowStartY = Io(kWY);
        Video.WindowLine = 0;
    }
    if (!Machine.LcdOnThisFrame) {
        FillLine(Video.LcdOffColour);
        OutputLine(ly);
        return;
    }
    const uint8_t lcdc = Io(kLCDC);
    const bool colourGame = Machine.ColorPalettesUsed;
    // LCDC bit 0: in a colour game, whether the background may cover sprites at all;
    // in a monochrome game, whether there is a background and window, or white.
    const SpriteRules rules{(lcdc & kLcdcObjTall) ? 16 : 8, colourGame, !colourGame || (lcdc & kLcdcBgOn)};
    int sprites[kMaxSpritesPerLine];
    int spriteCount = 0;
    if (lcdc & kLcdcObjOn) {
        const LineSprites& found = SpritesOfLine(ly, rules.height);
        spriteCount = found.count;
        std::copy(found.selected, found.selected + spriteCount, sprites);
        // In a monochrome game the sprite with the smaller X is on top, then the lower entry.
        if (!colourGame) SortByX(sprites, spriteCount);
    }
    gLineSprites.ly = -1;  // the next line searches afresh
    // The background's colour numbers only decide which sprite pixels it covers.
    const bool numbers = spriteCount > 0 && rules.backgroundMayCover;
    if (colourGame) {
        DrawBackgroundAndWindow<true>(ly, numbers);
    } else if (lcdc & kLcdcBgOn) {
        DrawBackgroundAndWindow<false>(ly, numbers);
    } else {
        FillLine(DmgShades[0]);
        std::memset(gColourNumbers, 0, kScreenWidth);
    }
    // The one on top last.
    for (int k = spriteCount - 1; k >= 0; --k) DrawSprite(&Mem.Oam[sprites[k] * 4], ly, rules);
    OutputLine(ly);
}

int TransferClocks(int ly) {
    const uint8_t lcdc = Io(kLCDC);
    const int fineScroll = Io(kSCX) & 7;
    // The first tile is fetched whole and its first pixels dropped.
    int clocks = kTransferBaseClocks + fineScroll;
    // Setting up the window's fetch.
    if ((lcdc & kLcdcWindowOn) && Io(kWY) <= ly && Io(kWX) <= 166) clocks += 6;
    // Each line's OAM search is its own: what an earlier one found is not kept.
    gLineSprites.ly = -1;
    if (!(lcdc & kLcdcObjOn)) return clocks;
    // The OAM search's sprites, fetched from left to right (the lower entry first at
    // equal X). Drawing the line takes the same ones: OAM is the LCD's until then.
    const LineSprites& found = SpritesOfLine(ly, (lcdc & kLcdcObjTall) ? 16 : 8);
    const int count = found.count;
    int sprites[kMaxSpritesPerLine];
    std::copy(found.selected, found.selected + count, sprites);
    SortByX(sprites, count);
    // Each costs the fetch of its tile, and the first on a background tile also waits
    // for that tile's fetch to end: the tile's pixels right of the sprite's first, less 2.
    uint32_t tilesWaitedFor = 0;
    for (int k = 0; k < count; ++k) {
        const int x = Mem.Oam[sprites[k] * 4 + 1];  // the screen column plus 8
        if (x == 0) {
            clocks += 11;
            continue;
        }
        const int tile = (x + fineScroll) >> 3;  // counted from the line's first tile
        if (!(tilesWaitedFor >> tile & 1)) {
            tilesWaitedFor |= 1u << tile;
            const int offset = (x + fineScroll) & 7;
            if (offset < 5) clocks += 5 - offset;
        }
        clocks += 6;
    }
    return clocks;
}

void TrackPictureRows(bool on) {
    if (on && !gTrackingRows) MarkPictureChanged();
    gTrackingRows = on;
}

uint64_t PictureVersion() { return gPictureVersion; }

bool PictureRowChangedSince(int row, uint64_t version) { return !gTrackingRows || gRowChangedAt[row] > version; }

RowSpan PictureRowsChangedSince(uint64_t version) {
    RowSpan span{0, kScreenHeight - 1};
    if (!gTrackingRows) return span;
    while (span.first <= span.last && gRowChangedAt[span.first] <= version) ++span.first;
    while (span.last >= span.first && gRowChangedAt[span.last] <= version) --span.last;
    return span;
}

void MarkPictureChanged() {
    ++gPictureVersion;
    for (uint64_t& changedAt : gRowChangedAt) changedAt = gPictureVersion;
}

void FillLcdBlank() {
    MarkPictureChanged();
    const int scale = Machine.LCDScaleFact;
    for (int y = 0; y < kScreenHeight * scale; ++y) {
        uint16_t* row = HostRec.RowPointers[y];
        for (int x = 0; x < kScreenWidth * scale; ++x) row[x] = Video.LcdOffColour;
    }
}

}  // namespace kstx
