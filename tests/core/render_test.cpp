// The scanline renderer on small hand-made scenes of video RAM, OAM and registers,
// and the colour-correction table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "machine.h"
#include "render.h"
#include "tiles.h"

namespace kstx {
namespace {

constexpr uint16_t kBgBase = 0x0400;   // BgPalDisplay[i] = kBgBase + i
constexpr uint16_t kObjBase = 0x0800;  // ObjPalDisplay[i] = kObjBase + i
constexpr uint16_t kSentinel = 0x7C1F;
// How Row() names a pixel: background palette p colour c is kBgChars[p * 4 + c]
// ("0".."3" for palette 0), sprite palette p colour c is kObjChars[p * 4 + c]
// ("a".."d" for palette 0, "e".."h" for palette 1), monochrome white is 'W'.
constexpr char kBgChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr char kObjChars[] = "abcdefghijklmnopqrstuvwxyz!@#$%^";

// LCD on, unsigned tiles, map 0, background on; and with the window on, from map 1.
constexpr uint8_t kLcdcScene = kLcdcOn | kLcdcUnsignedTiles | kLcdcBgOn;
constexpr uint8_t kWindowScene = kLcdcScene | kLcdcWindowOn | kLcdcWindowMap1;

std::string Repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitStaticValues();
        for (int i = 0; i < 32; ++i) {
            Video.BgPalDisplay[i] = static_cast<uint16_t>(kBgBase + i);
            Video.ObjPalDisplay[i] = static_cast<uint16_t>(kObjBase + i);
        }
        Io(kLCDC) = kLcdcScene;
        UseScale(1);
    }
    void TearDown() override { InitStaticValues(); }

    // Rows of 160 x scale pixels, one after the other, as the bitmap is laid out.
    void UseScale(int scale) {
        Machine.LCDScaleFact = scale;
        // All 288 rows point into the bitmap, so a stray write past the visible
        // rows shows up as a changed sentinel rather than a crash.
        for (int y = 0; y < kLcdMaxHeight; ++y)
            HostRec.RowPointers[y] = HostRec.LcdBitmap + y * 160 * scale;
        for (uint16_t& pixel : HostRec.LcdBitmap) pixel = kSentinel;
    }

    // One row of a tile: eight colour numbers written as digits, leftmost first.
    static void PutTileRow(int address, int row, const std::string& pixels) {
        uint8_t low = 0, high = 0;
        for (int p = 0; p < 8; ++p) {
            const int colour = pixels[p] - '0';
            if (colour & 1) low |= 0x80 >> p;
            if (colour & 2) high |= 0x80 >> p;
        }
        Mem.Vram[address + row * 2] = low;
        Mem.Vram[address + row * 2 + 1] = high;
    }
    static void PutTile(int address, const std::string& pixels) {
        for (int row = 0; row < 8; ++row) PutTileRow(address, row, pixels);
    }
    static void PutSprite(int entry, int y, int x, int tile, int attr) {
        uint8_t* e = &Mem.Oam[entry * 4];
        e[0] = static_cast<uint8_t>(y);
        e[1] = static_cast<uint8_t>(x);
        e[2] = static_cast<uint8_t>(tile);
        e[3] = static_cast<uint8_t>(attr);
    }

    static void RenderLine(int ly) {
        Machine.LY = ly;
        RenderScanline();
    }
    static void RenderLines(int first, int last) {
        for (int ly = first; ly <= last; ++ly) RenderLine(ly);
    }

    // Pixels x0.. of row y at scale 1, named as kBgChars / kObjChars say; '?' otherwise.
    static std::string Row(int y, int x0 = 0, int count = 160) {
        std::string text;
        for (int x = x0; x < x0 + count; ++x) {
            const uint16_t pixel = HostRec.RowPointers[y][x];
            if (pixel >= kBgBase && pixel < kBgBase + 32)
                text += kBgChars[pixel - kBgBase];
            else if (pixel >= kObjBase && pixel < kObjBase + 32)
                text += kObjChars[pixel - kObjBase];
            else if (pixel == 0x7FFF)
                text += 'W';
            else
                text += '?';
        }
        return text;
    }
};

// --- colour-correction table ---------------------------------------------------

TEST(ColourTableTest, ReferenceColoursAndRange) {
    BuildColourTable();
    const struct {
        uint16_t console, display;
    } cases[] = {
        {0x7FFF, 0x675A},  // white: (25, 26, 26)
        {0x001F, 0x50A5},  // red: (20, 5, 5)
        {0x03E0, 0x2A8A},  // green: (10, 20, 10)
        {0x7C00, 0x0154},  // blue: (0, 10, 20)
        {0x0000, 0x0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Video.ColourTable[c.console], c.display) << std::hex << "console 0x" << c.console;
    EXPECT_EQ(Video.LcdOffColour, 0x675A);

    for (int console = 0; console < 32768; ++console) {
        const int colour = Video.ColourTable[console];
        ASSERT_EQ(colour & 0x8000, 0) << "console 0x" << std::hex << console;
        for (int shift : {0, 5, 10})
            ASSERT_LE((colour >> shift) & 31, 26) << "console 0x" << std::hex << console;
    }
}

TEST(ColourTableTest, CurveEndsAndRisesSteeplyFirst) {
    EXPECT_EQ(ColourCurve(4, 14, 0), 4);
    EXPECT_EQ(ColourCurve(4, 14, 31), 14);
    // Half-way in input is about three quarters of the way in output.
    EXPECT_EQ(ColourCurve(4, 14, 15), 11);
    EXPECT_EQ(ColourCurve(0, 31, 16), 23);
}

// --- background ------------------------------------------------------------------

// Map 0 row 0 holds tiles 1, 2 in columns 0, 1 and tile 2 in column 31; map 1 row 0
// holds tile 2 in column 0. Everything else is tile 0, which is blank.
class BackgroundTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        PutTile(1 * 16, "01231230");
        PutTileRow(1 * 16, 5, "22220000");
        PutTile(2 * 16, "33221100");
        PutTileRow(2 * 16, 5, "00003333");
        Mem.Vram[0x1800] = 1;
        Mem.Vram[0x1801] = 2;
        Mem.Vram[0x1800 + 31] = 2;
        Mem.Vram[0x1C00] = 2;
    }
};

TEST_F(BackgroundTest, ScrollAndMapSelection) {
    const struct {
        const char* what;
        uint8_t lcdc, scx, scy;
        int ly;
        std::string expected;
    } cases[] = {
        {"no scroll", kLcdcScene, 0, 0, 0, "01231230" "33221100" "00000000"},
        {"SCX 3 starts at pixel 3 of the first tile", kLcdcScene, 3, 0, 0, "31230" "33221100" "000"},
        {"SCX wraps from column 31 to 0", kLcdcScene, 253, 0, 0, "100" "01231230" "33221100"},
        {"SCY picks the tile row", kLcdcScene, 0, 5, 0, "22220000" "00003333" "00000000"},
        {"SCY + LY wraps at 256", kLcdcScene, 0, 251, 10, "22220000" "00003333" "00000000"},
        {"LCDC bit 3 selects map 1", kLcdcScene | kLcdcBgMap1, 0, 0, 0, "33221100" "00000000" "00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Io(kLCDC) = c.lcdc;
        Io(kSCX) = c.scx;
        Io(kSCY) = c.scy;
        RenderLine(c.ly);
        EXPECT_EQ(Row(c.ly, 0, static_cast<int>(c.expected.size())), c.expected);
    }
}

TEST_F(RenderTest, TileAddressingUnsignedAndSigned) {
    const struct {
        uint8_t lcdc;
        uint8_t tile;
        int address;
    } cases[] = {
        {kLcdcScene, 0x00, 0x0000},
        {kLcdcScene, 0x80, 0x0800},
        {kLcdcScene, 0xFF, 0x0FF0},
        {kLcdcScene & ~kLcdcUnsignedTiles, 0x00, 0x1000},
        {kLcdcScene & ~kLcdcUnsignedTiles, 0x7F, 0x17F0},
        {kLcdcScene & ~kLcdcUnsignedTiles, 0x80, 0x0800},
        {kLcdcScene & ~kLcdcUnsignedTiles, 0xFF, 0x0FF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "LCDC 0x" << std::hex << int(c.lcdc) << " tile 0x"
                                        << int(c.tile));
        std::memset(Mem.Vram, 0, sizeof Mem.Vram);
        Io(kLCDC) = c.lcdc;
        Mem.Vram[0x1800] = c.tile;
        PutTile(c.address, "12300321");
        RenderLine(0);
        EXPECT_EQ(Row(0, 0, 8), "12300321");
    }
}

TEST_F(RenderTest, ColourAttributesPickBankFlipsAndPalette) {
    PutTile(1 * 16, "01230000");
    PutTileRow(1 * 16, 7, "33330000");
    PutTile(0x2000 + 1 * 16, "11110000");
    PutTileRow(0x2000 + 1 * 16, 7, "22000000");
    Mem.Vram[0x1800] = 1;
    const struct {
        uint8_t attr;
        std::string expected;
    } cases[] = {
        {0x00, "01230000"},
        {0x20, "00003210"},  // horizontal flip
        {0x40, "33330000"},  // vertical flip: line 0 shows tile row 7
        {0x08, "11110000"},  // tile data from bank 1
        {0x68, "00000022"},  // bank 1, both flips
        {0x05, "KLMNKKKK"},  // palette 5: BgPalDisplay 20-23
        {0x90, "01230000"},  // bits 4 and 7 do nothing to the background
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "attribute 0x" << std::hex << int(c.attr));
        Mem.Vram[0x2000 + 0x1800] = c.attr;
        RenderLine(0);
        EXPECT_EQ(Row(0, 0, 8), c.expected);
    }
}

// --- against the shared tile and map decoding ------------------------------------

TEST(TileRowDecoderTest, FastFormMatchesTheSharedOne) {
    for (int planes = 0; planes < 0x10000; ++planes)
        for (bool flipX : {false, true}) {
            const uint8_t low = static_cast<uint8_t>(planes), high = static_cast<uint8_t>(planes >> 8);
            TileRow fast;
            DecodeTileRowFast(low, high, flipX, fast.data());
            ASSERT_EQ(fast, DecodeTileRow(low, high, flipX)) << "planes " << planes << " flip " << flipX;
        }
}

// Random video RAM, both tile numberings and both maps, random scrolls: every pixel of
// the background is the one the shared decoding of map, attributes and tile gives.
TEST_F(RenderTest, BackgroundIsWhatTheMapsAndTilesDescribe) {
    std::mt19937 random(0x4B535458);
    const uint8_t choices[] = {0, kLcdcBgMap1, kLcdcUnsignedTiles, kLcdcBgMap1 | kLcdcUnsignedTiles};
    for (uint8_t choice : choices) {
        for (uint8_t& byte : Mem.Vram) byte = static_cast<uint8_t>(random());
        const uint8_t lcdc = kLcdcOn | kLcdcBgOn | choice;
        Io(kLCDC) = lcdc;
        Io(kSCX) = static_cast<uint8_t>(random());
        Io(kSCY) = static_cast<uint8_t>(random());
        SCOPED_TRACE(testing::Message() << "LCDC 0x" << std::hex << int(lcdc) << " SCX "
                                        << int(Io(kSCX)) << " SCY " << int(Io(kSCY)));
        for (int ly = 0; ly < 144; ++ly) {
            RenderLine(ly);
            const int y = (Io(kSCY) + ly) & 0xFF;
            for (int x = 0; x < 160; ++x) {
                const int mapX = (Io(kSCX) + x) & 0xFF;
                const MapEntry entry =
                    ReadMapEntry(MapEntryOffset(BackgroundMap(lcdc), y / 8, mapX / 8),
                                 lcdc & kLcdcUnsignedTiles, true);
                const TilePixels tile = DecodeTile(TileOffset(entry.tile), entry.flipX, entry.flipY);
                const int colour = tile[y % 8][mapX % 8];
                ASSERT_EQ(HostRec.RowPointers[ly][x], Video.BgPalDisplay[entry.palette * 4 + colour])
                    << "x " << x << " line " << ly;
            }
        }
    }
}

// --- window ----------------------------------------------------------------------

// The window (map 1) has tile 1 in column 0 of map row 0 and tile 3 in column 0 of
// map row 1; row r of tiles 1 and 3 has colour 3 (tile 1) or colour 1 (tile 3) at
// pixel r and colour 2 elsewhere, so a rendered line tells which window line it
// shows. Map 0 is tile 4 (colour 1) but for tile 3 at its top left corner, and SCY 8
// keeps that corner out of the background, which is therefore plain colour 1.
class WindowTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        PutTile(4 * 16, "11111111");
        std::memset(&Mem.Vram[0x1800], 4, 0x400);
        for (int r = 0; r < 8; ++r) {
            std::string row = "22222222";
            row[r] = '3';
            PutTileRow(1 * 16, r, row);
            row[r] = '1';
            PutTileRow(3 * 16, r, row);
        }
        Mem.Vram[0x1800] = 3;
        Mem.Vram[0x1C00] = 1;
        Mem.Vram[0x1C00 + 32] = 3;
        Io(kSCY) = 8;
        Io(kLCDC) = kWindowScene;
    }
    // What a line shows when it holds window line `line` from screen x `x0` on.
    static std::string WindowFrom(int x0, int line) {
        std::string tile = "22222222";
        tile[line & 7] = line < 8 ? '3' : '1';
        return Repeat('1', x0) + tile + Repeat('0', 160 - x0 - 8);
    }
};

TEST_F(WindowTest, HorizontalPositionAndEnable) {
    const struct {
        const char* what;
        uint8_t lcdc, wx, wy;
        std::string expected;
    } cases[] = {
        {"WX 7 starts at x 0", kWindowScene, 7, 0, WindowFrom(0, 0)},
        {"WX 27 starts at x 20", kWindowScene, 27, 0, WindowFrom(20, 0)},
        {"WX 0 skips the first 7 window pixels", kWindowScene, 0, 0, "2" + Repeat('0', 159)},
        {"WX 166 shows one window pixel", kWindowScene, 166, 0, Repeat('1', 159) + "3"},
        {"WX 167 hides the window", kWindowScene, 167, 0, Repeat('1', 160)},
        {"WY below the line hides it", kWindowScene, 7, 1, Repeat('1', 160)},
        {"LCDC bit 5 clear hides it", kLcdcScene | kLcdcWindowMap1, 7, 0, Repeat('1', 160)},
        {"LCDC bit 6 clear takes map 0", kLcdcScene | kLcdcWindowOn, 7, 0, "12222222" + Repeat('1', 152)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Io(kLCDC) = c.lcdc;
        Io(kWX) = c.wx;
        Io(kWY) = c.wy;
        RenderLine(0);
        EXPECT_EQ(Row(0), c.expected);
    }
}

// However the window is hidden on lines 2-4, line 5 resumes with window line 2. A
// counter that ran on every line would show window line 5 there, and reach the
// second map row on line 8 instead of line 11.
TEST_F(WindowTest, HiddenLinesDoNotAdvanceTheWindowLine) {
    const struct {
        const char* how;
        bool colourGame;
        uint8_t lcdc, wx;
        std::string hiddenLine;
    } cases[] = {
        {"WX 167", false, kWindowScene, 167, Repeat('1', 160)},
        {"LCDC bit 5 clear", false, kWindowScene & ~kLcdcWindowOn, 7, Repeat('1', 160)},
        {"a monochrome game's LCDC bit 0 clear", false, kWindowScene & ~kLcdcBgOn, 7,
         Repeat('W', 160)},
        {"WX 167 in a colour game", true, kWindowScene, 167, Repeat('1', 160)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Machine.ColorPalettesUsed = c.colourGame;
        Io(kLCDC) = kWindowScene;
        Io(kWY) = 0;
        Io(kWX) = 7;
        RenderLines(0, 1);
        Io(kLCDC) = c.lcdc;
        Io(kWX) = c.wx;
        RenderLines(2, 4);
        EXPECT_EQ(Row(3), c.hiddenLine);
        Io(kLCDC) = kWindowScene;
        Io(kWX) = 7;
        RenderLines(5, 12);
        EXPECT_EQ(Row(5), WindowFrom(0, 2));
        EXPECT_EQ(Row(10), WindowFrom(0, 7));
        EXPECT_EQ(Row(11), WindowFrom(0, 8));
        EXPECT_EQ(Video.WindowLine, 10);
    }
}

TEST_F(WindowTest, WyIsLatchedAtLineZero) {
    Io(kWX) = 7;
    Io(kWY) = 30;
    RenderLines(0, 9);
    Io(kWY) = 0;  // too late for this frame
    RenderLines(10, 31);
    EXPECT_EQ(Row(10), Repeat('1', 160));
    EXPECT_EQ(Row(29), Repeat('1', 160));
    EXPECT_EQ(Row(30), WindowFrom(0, 0));
    EXPECT_EQ(Row(31), WindowFrom(0, 1));

    // Next frame: WY 0 is latched at line 0; moving it down mid-frame changes nothing.
    RenderLine(0);
    Io(kWY) = 100;
    RenderLine(1);
    EXPECT_EQ(Row(0), WindowFrom(0, 0));
    EXPECT_EQ(Row(1), WindowFrom(0, 1));
    EXPECT_EQ(Video.WindowStartY, 0);
}

// --- sprites ---------------------------------------------------------------------

// Background all tile 0, blank: every background pixel is colour number 0 ('0').
class SpriteTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        Io(kLCDC) = kLcdcScene | kLcdcObjOn;
    }
};

TEST_F(SpriteTest, TallSpritesWithFlips) {
    // Tiles 6 and 7 form one 8x16 sprite; row r shows r / 4 and r % 4 in pixels 0 and 1
    // and colour 3 in pixel 7, so a line tells the row and the direction it was read in.
    for (int r = 0; r < 16; ++r) {
        std::string row = "00000003";
        row[0] = static_cast<char>('0' + r / 4);
        row[1] = static_cast<char>('0' + r % 4);
        PutTileRow(6 * 16, r, row);
    }
    Io(kLCDC) = kLcdcScene | kLcdcObjOn | kLcdcObjTall;
    const struct {
        uint8_t attr;
        int line;
        std::string expected;
    } cases[] = {
        {0x00, 0, "0000000d"},  {0x00, 9, "cb00000d"},   // second tile: the odd number is ignored
        {0x00, 15, "dd00000d"}, {0x40, 0, "dd00000d"},   // vertical flip spans both tiles
        {0x40, 9, "bc00000d"},  {0x20, 9, "d00000bc"},   // horizontal flip
        {0x60, 0, "d00000dd"},  {0x60, 15, "d0000000"},  // both flips
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "attribute 0x" << std::hex << int(c.attr) << std::dec
                                        << " line " << c.line);
        PutSprite(0, 16, 8, 7, c.attr);
        RenderLine(c.line);
        EXPECT_EQ(Row(c.line, 0, 9), c.expected + "0");
    }
    RenderLine(16);
    EXPECT_EQ(Row(16, 0, 8), "00000000");
}

TEST_F(SpriteTest, TenPerLineInOamOrder) {
    PutTile(1 * 16, "11111111");
    const int ly = 20;
    const auto xOf = [](int entry) { return 8 + 14 * entry; };
    const struct {
        const char* what;
        int entry, y, x;  // the one entry changed from the eleven on the line
        std::vector<int> drawn;
    } cases[] = {
        {"eleven on the line: entry 10 loses", 0, 36, xOf(0), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"X 168 takes a place without drawing", 3, 36, 168, {0, 1, 2, 4, 5, 6, 7, 8, 9}},
        {"X 200 takes a place as well", 3, 36, 200, {0, 1, 2, 4, 5, 6, 7, 8, 9}},
        {"X 167 is drawn partly", 3, 36, 167, {0, 1, 2, 4, 5, 6, 7, 8, 9}},
        {"a sprite ending above the line takes no place", 5, 28, xOf(5),
         {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}},
        {"a sprite starting below the line takes no place", 5, 37, xOf(5),
         {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 0; n < 11; ++n) PutSprite(n, 36, xOf(n), 1, 0);
        PutSprite(c.entry, c.y, c.x, 1, 0);
        RenderLine(ly);
        std::string expected = Repeat('0', 160);
        for (int n : c.drawn) expected.replace(xOf(n) - 8, 8, "bbbbbbbb");
        if (c.x == 167) expected.replace(159, 1, "b");
        EXPECT_EQ(Row(ly), expected);
    }
}

// Where two sprites overlap, a colour game shows the lower entry whatever its X; a
// monochrome game shows the one with the smaller X, then the lower entry. Entry 0 is
// tile 1 ('b', or 'b' with a transparent right half), entry 1 tile 2 ('c'). The first
// renderer ordered both kinds of game by entry alone.
TEST_F(SpriteTest, OverlapOrderDependsOnTheGame) {
    PutTile(1 * 16, "11111111");
    PutTile(2 * 16, "22222222");
    PutTile(3 * 16, "11110000");
    const struct {
        const char* what;
        bool colourGame;
        int x0, tile0, x1;
        std::string right, wrong;  // x 12-23; wrong: what the first renderer drew
    } cases[] = {
        {"colour: entry 0 left of entry 1", true, 20, 1, 24, "bbbbbbbbcccc", "bbbbbbbbcccc"},
        {"colour: entry 0 right of entry 1 is still on top", true, 24, 1, 20, "ccccbbbbbbbb",
         "ccccbbbbbbbb"},
        {"monochrome: entry 0 left of entry 1", false, 20, 1, 24, "bbbbbbbbcccc", "bbbbbbbbcccc"},
        {"monochrome: entry 1 left of entry 0 is on top", false, 24, 1, 20, "ccccccccbbbb",
         "ccccbbbbbbbb"},
        {"monochrome: equal X, the lower entry is on top", false, 20, 1, 20, "bbbbbbbb0000",
         "bbbbbbbb0000"},
        {"monochrome: transparent pixels of the top one show the other", false, 20, 3, 20,
         "bbbbcccc0000", "bbbbcccc0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Machine.ColorPalettesUsed = c.colourGame;
        PutSprite(0, 16, c.x0, c.tile0, 0);
        PutSprite(1, 16, c.x1, 2, 0);
        RenderLine(0);
        EXPECT_EQ(Row(0, 12, 12), c.right) << "the first renderer drew " << c.wrong;
    }
}

TEST_F(SpriteTest, BehindBackgroundShowsOnlyOverColourNumberZero) {
    PutTile(1 * 16, "11111111");
    PutTile(2 * 16, "22222222");
    PutTile(4 * 16, "01230123");
    Mem.Vram[0x1800] = 4;
    const struct {
        const char* what;
        bool reversedBgPalette;
        uint8_t attr0;
        bool entry1Below;  // a normal sprite under entry 0
        std::string expected;
    } cases[] = {
        {"in front", false, 0x00, false, "bbbbbbbb"},
        {"behind", false, 0x80, false, "b123b123"},
        {"behind, colour 0 shown dark", true, 0x80, false, "b210b210"},
        {"a sprite under it does not hide the background's colour 0", false, 0x80, true,
         "bcccbccc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 4; ++i)
            Video.BgPalDisplay[i] = static_cast<uint16_t>(kBgBase + (c.reversedBgPalette ? 3 - i : i));
        PutSprite(0, 16, 8, 1, c.attr0);
        PutSprite(1, c.entry1Below ? 16 : 0, 8, 2, 0);
        RenderLine(0);
        EXPECT_EQ(Row(0, 0, 8), c.expected);
    }
}

TEST_F(SpriteTest, PaletteAndBankChoice) {
    PutTile(1 * 16, "12300000");
    PutTile(0x2000 + 1 * 16, "33300000");
    const struct {
        int colorPalettesUsed;
        uint8_t attr;
        std::string expected;
    } cases[] = {
        {0, 0x00, "bcd00000"},
        {0, 0x10, "fgh00000"},  // monochrome: bit 4 picks OBP1, ObjPalDisplay 4-7
        {1, 0x10, "bcd00000"},  // colour: bit 4 means nothing
        {1, 0x03, "nop00000"},  // colour palette 3
        {1, 0x0B, "ppp00000"},  // bank 1, palette 3
        // Monochrome: bits 0-3 are not the game's; the first renderer drew "ppp00000"
        // and "ppp00000" (bank 1, palette 3) for these two.
        {0, 0x0B, "bcd00000"},
        {0, 0x1B, "fgh00000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "colour " << c.colorPalettesUsed << " attribute 0x"
                                        << std::hex << int(c.attr));
        Machine.ColorPalettesUsed = c.colorPalettesUsed;
        PutSprite(0, 16, 8, 1, c.attr);
        RenderLine(0);
        EXPECT_EQ(Row(0, 0, 8), c.expected);
    }
}

TEST_F(SpriteTest, ClippedAtBothEdgesAndOffWithLcdcBit1) {
    PutTile(1 * 16, "12312312");
    const struct {
        const char* what;
        uint8_t lcdc;
        int x;
        std::string expected;  // x 0-3 and 156-159
    } cases[] = {
        {"left edge", kLcdcScene | kLcdcObjOn, 4, "2312" "0000"},
        {"right edge", kLcdcScene | kLcdcObjOn, 164, "0000" "1231"},
        {"X 0 is fully off", kLcdcScene | kLcdcObjOn, 0, "0000" "0000"},
        {"sprites disabled", kLcdcScene, 4, "0000" "0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Io(kLCDC) = c.lcdc;
        PutSprite(0, 16, c.x, 1, 0);
        RenderLine(0);
        std::string expected;
        for (char digit : c.expected) expected += digit == '0' ? '0' : kObjChars[digit - '0'];
        EXPECT_EQ(Row(0, 0, 4) + Row(0, 156, 4), expected);
    }
}

// --- which pixel is on top --------------------------------------------------------

// Map 0 shows tile 4 ("01230123") at the top left and the window (map 1, at x 0 when
// on) tile 5 ("32103210"); sprite entry 0 is tile 1 at x 0-7, colour 1 in its left
// half and transparent in its right half. Each case is one rule of the console, with
// the line it shows and the line the first renderer drew instead.
TEST_F(SpriteTest, WhatCoversWhat) {
    PutTile(4 * 16, "01230123");
    PutTile(5 * 16, "32103210");
    PutTile(1 * 16, "11110000");
    PutTile(0x2000 + 1 * 16, "33330000");
    Mem.Vram[0x1800] = 4;
    Mem.Vram[0x1C00] = 5;
    constexpr uint8_t kLcdc = kLcdcScene | kLcdcObjOn;
    constexpr uint8_t kNoBg = kLcdc & ~kLcdcBgOn;
    constexpr uint8_t kWindowOn = kLcdcWindowOn | kLcdcWindowMap1;
    const struct {
        const char* rule;
        bool colourGame;
        uint8_t lcdc, mapAttr, spriteAttr;
        std::string right, wrong;  // x 0-7; wrong: what the first renderer drew
    } cases[] = {
        {"colour: map attribute bit 7 puts background colours 1-3 over a sprite", true, kLcdc,
         0x80, 0x00, "b1230123", "bbbb0123"},
        {"colour: a sprite's bit 7 puts it behind background colours 1-3", true, kLcdc, 0x00,
         0x80, "b1230123", "b1230123"},
        {"colour: LCDC bit 0 clear puts sprites over everything, bits 7 or not", true, kNoBg,
         0x80, 0x80, "bbbb0123", "b1230123"},
        {"colour: LCDC bit 0 clear keeps the window", true, kNoBg | kWindowOn, 0x00, 0x00,
         "bbbb3210", "bbbb3210"},
        {"monochrome: LCDC bit 0 clear blanks the background to white under any sprite", false,
         kNoBg, 0x00, 0x80, "bbbbWWWW", "b1230123"},
        {"monochrome: LCDC bit 0 clear blanks the window too", false, kNoBg | kWindowOn, 0x00,
         0x00, "bbbbWWWW", "bbbb3210"},
        {"monochrome: map attribute bit 7 covers no sprite", false, kLcdc, 0x80, 0x00,
         "bbbb0123", "bbbb0123"},
        {"monochrome: a sprite's bank bit and palette bits are ignored", false, kLcdc, 0x00,
         0x0B, "bbbb0123", "pppp0123"},
        {"monochrome: bit 4 alone picks OBP1", false, kLcdc, 0x00, 0x1B, "ffff0123",
         "pppp0123"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        Machine.ColorPalettesUsed = c.colourGame;
        Io(kLCDC) = c.lcdc;
        Io(kWX) = 7;
        Mem.Vram[0x2000 + 0x1800] = c.mapAttr;
        PutSprite(0, 16, 8, 1, c.spriteAttr);
        RenderLine(0);
        EXPECT_EQ(Row(0, 0, 8), c.right) << "the first renderer drew " << c.wrong;
    }
}

// An 8x16 sprite names its upper tile with bit 0 of the tile number clear: tile 7 shows
// tiles 6 and 7, never 7 and 8.
TEST_F(SpriteTest, TallSpritesIgnoreBitZeroOfTheTileNumber) {
    PutTile(6 * 16, "11111111");
    PutTile(7 * 16, "22222222");
    PutTile(8 * 16, "33333333");
    Io(kLCDC) = kLcdcScene | kLcdcObjOn | kLcdcObjTall;
    PutSprite(0, 16, 8, 7, 0);
    RenderLines(0, 8);
    EXPECT_EQ(Row(0, 0, 8), "bbbbbbbb") << "tile 7 on top would give cccccccc";
    EXPECT_EQ(Row(8, 0, 8), "cccccccc") << "tile 8 below would give dddddddd";
}

// --- output ----------------------------------------------------------------------

TEST_F(RenderTest, LcdOffLinesAreCorrectedWhiteWhileMonochromeWhiteIsNot) {
    BuildColourTable();
    Video.BgPalDisplay[0] = 0x7FFF;  // monochrome white bypasses the colour table
    for (int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        UseScale(scale);
        Machine.LcdOnThisFrame = 1;
        RenderLine(10);
        Machine.LcdOnThisFrame = 0;
        RenderLine(11);
        for (int x = 0; x < 160 * scale; ++x) {
            ASSERT_EQ(HostRec.RowPointers[10 * scale][x], 0x7FFF) << "x " << x;
            ASSERT_EQ(HostRec.RowPointers[11 * scale][x], 0x675A) << "x " << x;
            ASSERT_EQ(HostRec.RowPointers[12 * scale - 1][x], 0x675A) << "x " << x;
        }
    }
}

TEST_F(RenderTest, ScaleTwoDoublesEachPixelIntoTwoRows) {
    PutTile(1 * 16, "01231230");
    std::memset(&Mem.Vram[0x1800], 1, 0x400);
    Mem.Vram[0x1800 + 5 * 32 + 3] = 0;
    RenderLine(40);
    const std::string line = Row(40);
    ASSERT_EQ(line.find('?'), std::string::npos);
    std::vector<uint16_t> expected(HostRec.RowPointers[40], HostRec.RowPointers[40] + 160);

    UseScale(2);
    RenderLine(40);
    for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(HostRec.RowPointers[80][x], expected[x / 2]) << "x " << x;
        ASSERT_EQ(HostRec.RowPointers[81][x], expected[x / 2]) << "x " << x;
        ASSERT_EQ(HostRec.RowPointers[79][x], kSentinel) << "x " << x;
        ASSERT_EQ(HostRec.RowPointers[82][x], kSentinel) << "x " << x;
    }
}

TEST_F(RenderTest, OnlyTheCurrentRowIsWrittenAndLinesBelow144AreIgnored) {
    RenderLine(0);
    RenderLine(143);
    RenderLine(144);
    RenderLine(153);
    EXPECT_EQ(Row(0), Repeat('0', 160));
    EXPECT_EQ(Row(143), Repeat('0', 160));
    for (int y = 1; y < 143; ++y) ASSERT_EQ(HostRec.RowPointers[y][0], kSentinel) << "row " << y;
    EXPECT_EQ(HostRec.LcdBitmap[160 * 144], kSentinel);
}

TEST_F(RenderTest, FillLcdBlankCoversExactlyTheVisibleArea) {
    Video.LcdOffColour = 0x675A;
    for (int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        UseScale(scale);
        FillLcdBlank();
        const int visible = 160 * scale * 144 * scale;
        for (int i = 0; i < kLcdMaxWidth * kLcdMaxHeight; ++i)
            ASSERT_EQ(HostRec.LcdBitmap[i], i < visible ? 0x675A : kSentinel) << "pixel " << i;
    }
}

}  // namespace
}  // namespace kstx
