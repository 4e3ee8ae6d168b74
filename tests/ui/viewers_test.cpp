// The palette, tile and map viewers on hand-made video RAM, and on a colour game
// (which also takes the screenshots under docs/ when KSTX_SHOT_DIR names a folder).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSet>
#include <QTabBar>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

#include "../core/tiny_rom.h"
#include "debugger/ui/mapview.h"
#include "debugger/ui/palview.h"
#include "debugger/ui/tileview.h"
#include "machine.h"
#include "memory.h"

namespace kstx {
namespace {

QColor Grey(int level) { return QColor(level, level, level); }

QImage Picture(PixelBox* box) { return box->grab().toImage(); }

// The pointer moving over a picture with no button held, as the window system sends it.
void MovePointer(QWidget* box, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, box->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(box, &move);
}

// Puts one row (low plane, high plane) into every row of the tile at `offset` of Vram.
void FillTile(int offset, uint8_t low, uint8_t high) {
    for (int row = 0; row < 8; ++row) {
        Mem.Vram[offset + 2 * row] = low;
        Mem.Vram[offset + 2 * row + 1] = high;
    }
}

// One lit pixel of colour 3 in the top left corner of the tile at `offset`.
void CornerTile(int offset) {
    std::memset(&Mem.Vram[offset], 0, 16);
    Mem.Vram[offset] = Mem.Vram[offset + 1] = 0x80;
}

void SetMapEntry(int offset, uint8_t number, uint8_t attribute) {
    Mem.Vram[offset] = number;
    Mem.Vram[0x2000 + offset] = attribute;
}

class ViewersTest : public test::TinyRomTest {
protected:
    void SetUp() override {
        TinyRomTest::SetUp();
        Load(test::TinyRom());  // the power-on state: clear video RAM, grey palettes
        Machine.ColorPalettesUsed = 0;
    }

    static QString Text(QLabel* label) { return label->text(); }
};

// --- palette viewer ----------------------------------------------------------------

TEST_F(ViewersTest, PaletteSwatchesAfterResetShowTheFourGreysInAllRows) {
    TPalView view;
    view.Refresh();
    const int level[4] = {248, 168, 80, 0};
    const int component[4] = {31, 21, 10, 0};
    for (int p = 0; p < 8; ++p)
        for (int c = 0; c < 4; ++c) {
            const QString hint = QString("R=%1 G=%1 B=%1").arg(component[c]);
            for (ColourSwatch* swatch : {view.Bg[p][c], view.Obj[p][c]}) {
                EXPECT_EQ(swatch->Fill(), Grey(level[c])) << swatch->objectName().toStdString();
                EXPECT_EQ(swatch->toolTip(), hint) << swatch->objectName().toStdString();
            }
        }
    EXPECT_EQ(view.findChild<ColourSwatch*>("Obj73"), view.Obj[7][3]);
}

TEST_F(ViewersTest, PaletteSwatchesSplitTheDisplayColourIntoItsComponents) {
    struct Case {
        uint16_t value;
        QColor fill;
        const char* hint;
    } cases[] = {
        {0x7C00, QColor(248, 0, 0), "R=31 G=0 B=0"},
        {0x03E0, QColor(0, 248, 0), "R=0 G=31 B=0"},
        {0x001F, QColor(0, 0, 248), "R=0 G=0 B=31"},
        {0x0C43, QColor(24, 16, 24), "R=3 G=2 B=3"},
    };
    TPalView view;
    for (const Case& c : cases) {
        Video.BgPalDisplay[4 * 2 + 1] = c.value;
        Video.ObjPalDisplay[4 * 6 + 3] = c.value;
        view.Refresh();
        EXPECT_EQ(view.Bg[2][1]->Fill(), c.fill) << std::hex << c.value;
        EXPECT_EQ(view.Bg[2][1]->toolTip(), c.hint);
        EXPECT_EQ(view.Obj[6][3]->Fill(), c.fill);
        EXPECT_EQ(view.Obj[6][3]->toolTip(), c.hint);
    }
}

TEST_F(ViewersTest, MonochromePaletteSwatchesFollowBgpAndObp1) {
    WritePlain(kBGP, 0x1B);
    WritePlain(kOBP1, 0xE4);
    TPalView view;
    view.Refresh();
    const int inverted[4] = {0, 80, 168, 248};
    const int straight[4] = {248, 168, 80, 0};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(view.Bg[0][c]->Fill(), Grey(inverted[c])) << c;
        EXPECT_EQ(view.Obj[1][c]->Fill(), Grey(straight[c])) << c;
    }
}

// --- tile viewer -------------------------------------------------------------------

TEST_F(ViewersTest, TileViewerLayoutFollowsColourPalettesUsed) {
    TTileWnd view;
    // The client area; wider only where this platform's font needs room for the check box.
    auto expectClient = [&view](QSize layout) {
        EXPECT_EQ(view.height(), layout.height());
        EXPECT_GE(view.width(), layout.width());
        EXPECT_LT(view.UsePalette->geometry().right(), view.width());
    };
    view.Refresh();
    expectClient(QSize(676, 362));
    EXPECT_EQ(view.PaintBox1->size(), QSize(480, 320));
    EXPECT_EQ(view.Tiles->size(), QSize(497, 343));
    EXPECT_EQ(view.UsePalette->x(), 520);
    EXPECT_EQ(view.Details.Shape[3]->x(), 637);

    Machine.ColorPalettesUsed = 1;
    view.Refresh();
    expectClient(QSize(836, 522));
    EXPECT_EQ(view.PaintBox1->size(), QSize(640, 480));
    EXPECT_EQ(view.Details.R[2]->x(), 760);

    Machine.ColorPalettesUsed = 0;
    view.Refresh();
    expectClient(QSize(676, 362));
    EXPECT_EQ(view.PaintBox1->size(), QSize(480, 320));
}

TEST_F(ViewersTest, MonochromeTilesFollowBgpWhateverBankTheGameSelected) {
    FillTile(0x0000, 0x0F, 0x0F);  // tile 0: colour 0 on the left half, colour 3 on the right
    FillTile(0x0010, 0xFF, 0x00);  // tile 1, below tile 0: colour 1
    FillTile(0x0100, 0x00, 0xFF);  // tile 16, right of tile 0: colour 2
    // The game has selected bank 1, which is full of colour 3.
    std::memset(&Mem.Vram[0x2000], 0xFF, 0x2000);
    WritePlain(kVBK, 1);
    ASSERT_EQ(Mem.VramBank, 1);

    TTileWnd view;
    view.show();
    WritePlain(kBGP, 0xE4);
    view.Refresh();
    QImage grid = Picture(view.PaintBox1);
    EXPECT_EQ(grid.pixelColor(0, 0), Grey(255));
    EXPECT_EQ(grid.pixelColor(15, 15), Grey(0));
    EXPECT_EQ(grid.pixelColor(0, 20), Grey(170));
    EXPECT_EQ(grid.pixelColor(20, 0), Grey(85));
    EXPECT_EQ(grid.pixelColor(16, 0), view.palette().color(QPalette::Window));

    WritePlain(kBGP, 0x1B);
    view.Refresh();
    grid = Picture(view.PaintBox1);
    EXPECT_EQ(grid.pixelColor(0, 0), Grey(0));
    EXPECT_EQ(grid.pixelColor(15, 15), Grey(255));
    EXPECT_EQ(grid.pixelColor(0, 20), Grey(85));
}

TEST_F(ViewersTest, PointedMonochromeTileShowsAddressGreysAndZoom) {
    FillTile(0x0000, 0x0F, 0x0F);
    WritePlain(kBGP, 0xE4);
    TTileWnd view;
    view.Refresh();
    view.PaintBox1MouseMove(17, 3);  // the gap right of column 0 belongs to tile 0
    EXPECT_EQ(Text(view.Address), "Tile address = 0:$8000");
    const int label[4] = {31, 20, 10, 0};
    const int level[4] = {255, 170, 85, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Text(view.Details.R[k]), QString("R=%1").arg(label[k]));
        EXPECT_EQ(Text(view.Details.G[k]), QString("G=%1").arg(label[k]));
        EXPECT_EQ(Text(view.Details.B[k]), QString("B=%1").arg(label[k]));
        EXPECT_EQ(view.Details.Shape[k]->Fill(), Grey(level[k]));
    }
    // Every pixel a 15 x 15 square, one pixel apart.
    const QImage zoom = Picture(view.Details.PaintBox2);
    EXPECT_EQ(zoom.pixelColor(0, 0), Grey(255));
    EXPECT_EQ(zoom.pixelColor(14, 14), Grey(255));
    EXPECT_EQ(zoom.pixelColor(15, 0), view.palette().color(QPalette::Window));
    EXPECT_EQ(zoom.pixelColor(64, 0), Grey(0));
    EXPECT_EQ(zoom.pixelColor(126, 126), Grey(0));

    view.PaintBox1MouseMove(20, 3);  // column 1 starts at tile 16
    EXPECT_EQ(Text(view.Address), "Tile address = 0:$8100");
}

TEST_F(ViewersTest, ColourTilesTakeThePaletteOfTheirLastUseInTheMaps) {
    Machine.ColorPalettesUsed = 1;
    Io(kLCDC) = kLcdcOn | kLcdcBgOn;  // map bytes are signed tile numbers from 9000
    SetMapEntry(0x1800, 0x80, 0x03);
    SetMapEntry(0x1801, 0x7F, 0x05);
    SetMapEntry(0x1C10, 0x80, 0x04);  // a later use of tile 128 wins
    SetMapEntry(0x1C11, 0x00, 0x0E);  // bank 1: tile 384 + 256

    TTileWnd view;
    view.Refresh();
    std::array<int, 768> table = view.PaletteTable();
    EXPECT_EQ(table[128], 4);
    EXPECT_EQ(table[383], 5);
    EXPECT_EQ(table[640], 6);
    EXPECT_EQ(table[256], 0);  // every untouched entry: map byte 00, attribute 00
    EXPECT_EQ(table[0], -1);
    EXPECT_EQ(std::count(table.begin(), table.end(), -1), 768 - 4);

    Io(kLCDC) = kLcdcOn | kLcdcUnsignedTiles | kLcdcBgOn;
    view.Refresh();
    table = view.PaletteTable();
    EXPECT_EQ(table[0x80], 4);
    EXPECT_EQ(table[0x7F], 5);
    EXPECT_EQ(table[384], 6);
}

TEST_F(ViewersTest, ColourTilesUseTheirPaletteOrTheGreyRamp) {
    Machine.ColorPalettesUsed = 1;
    Io(kLCDC) = kLcdcOn | kLcdcUnsignedTiles | kLcdcBgOn;
    SetMapEntry(0x1800, 0x80, 0x04);
    const uint16_t palette4[4] = {0x7C00, 0x03E0, 0x001F, 0x4210};
    std::copy(std::begin(palette4), std::end(palette4), &Video.BgPalDisplay[16]);
    // Colours 0, 1, 2, 3 from left to right, two pixels each.
    FillTile(0x0800, 0x33, 0x0F);
    FillTile(0x0810, 0x33, 0x0F);  // tile 129: used nowhere

    TTileWnd view;
    view.show();
    view.Refresh();
    // 24 tiles to a column: tile 128 is column 5, row 8; tile 129 just below it.
    QImage grid = Picture(view.PaintBox1);
    for (int u = 0; u < 4; ++u) {
        EXPECT_EQ(grid.pixelColor(100 + 4 * u, 160), DisplayColour(palette4[u])) << u;
        EXPECT_EQ(grid.pixelColor(100 + 4 * u, 180), Grey(u * 255 / 3)) << u;
    }

    view.PaintBox1MouseMove(105, 165);
    EXPECT_EQ(Text(view.Details.R[0]), "R=31");
    EXPECT_EQ(Text(view.Details.G[1]), "G=31");
    EXPECT_EQ(Text(view.Details.B[2]), "B=31");
    EXPECT_EQ(Text(view.Details.G[3]), "G=16");
    EXPECT_EQ(view.Details.Shape[0]->Fill(), QColor(248, 0, 0));

    // Unticked: every tile is drawn and described on the black-to-white ramp.
    view.UsePalette->click();
    EXPECT_FALSE(view.UsePalette->isChecked());
    grid = Picture(view.PaintBox1);
    for (int u = 0; u < 4; ++u) EXPECT_EQ(grid.pixelColor(100 + 4 * u, 160), Grey(u * 255 / 3)) << u;
    view.PaintBox1MouseMove(105, 165);
    const char* labels[4] = {"R=0", "R=10", "R=21", "R=31"};
    const QColor fills[4] = {Grey(0), QColor(0x555555), QColor(0xAAAAAA), Grey(255)};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(Text(view.Details.R[k]), labels[k]);
        EXPECT_EQ(view.Details.Shape[k]->Fill(), fills[k]);
    }
}

TEST_F(ViewersTest, PointingAtBankOneTiles) {
    Machine.ColorPalettesUsed = 1;
    TTileWnd view;
    view.Refresh();
    MovePointer(view.PaintBox1, {16 * 20 + 5, 16 * 20 + 5});  // column 16, row 16: tile 400
    EXPECT_EQ(Text(view.Address), "Tile address = 1:$8100");
    view.PaintBox1MouseMove(16 * 20 + 5, 0);  // tile 384, the first of bank 1
    EXPECT_EQ(Text(view.Address), "Tile address = 1:$8000");
    view.PaintBox1MouseMove(15 * 20 + 19, 23 * 20 + 19);  // tile 383, the last of bank 0
    EXPECT_EQ(Text(view.Address), "Tile address = 0:$97F0");
}

// --- map viewer --------------------------------------------------------------------

TEST_F(ViewersTest, MapTabsNameTheMapsTheLcdUses) {
    struct Case {
        uint8_t lcdc;
        const char* first;
        const char* second;
    } cases[] = {
        {0x91, "$9800 (BG/Wnd)", "$9C00"},
        {0x99, "$9800 (Wnd)", "$9C00 (BG)"},
        {0xE3, "$9800 (BG)", "$9C00 (Wnd)"},
        {0xC8, "$9800", "$9C00 (BG/Wnd)"},
    };
    TMapWnd view;
    for (const Case& c : cases) {
        Io(kLCDC) = c.lcdc;
        view.Refresh();
        EXPECT_EQ(view.TabControl1->tabText(0), c.first) << std::hex << int(c.lcdc);
        EXPECT_EQ(view.TabControl1->tabText(1), c.second) << std::hex << int(c.lcdc);
    }
}

TEST_F(ViewersTest, MapEntriesAreFlippedAndBankedByTheirAttribute) {
    Machine.ColorPalettesUsed = 1;
    Io(kLCDC) = kLcdcOn | kLcdcUnsignedTiles | kLcdcBgOn;
    CornerTile(0x0010);            // bank 0, tile 1
    FillTile(0x2010, 0xFF, 0xFF);  // bank 1, tile 1: all colour 3
    Mem.Vram[0x2010] = 0x7F;       // ... but colour 2 in its top left corner
    SetMapEntry(0x1800, 0x01, 0x60);
    SetMapEntry(0x1801, 0x01, 0x68);
    const QColor colour0 = DisplayColour(Video.BgPalDisplay[0]);
    const QColor colour2 = DisplayColour(Video.BgPalDisplay[2]);
    const QColor colour3 = DisplayColour(Video.BgPalDisplay[3]);

    TMapWnd view;
    view.show();
    view.Refresh();
    const QImage map = Picture(view.PaintBox1);
    // Turned by 180 degrees: the lit corner moves to the bottom right.
    EXPECT_EQ(map.pixelColor(7, 7), colour3);
    EXPECT_EQ(map.pixelColor(0, 0), colour0);
    EXPECT_EQ(map.pixelColor(9 + 7, 7), colour2);
    EXPECT_EQ(map.pixelColor(9 + 0, 0), colour3);
    // The silver grid on the right and bottom of every cell.
    EXPECT_EQ(map.pixelColor(8, 3), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(map.pixelColor(3, 8), QColor(0xC0, 0xC0, 0xC0));

    view.PaintBox1MouseMove(4, 4);
    EXPECT_EQ(Text(view.Number), "Tile number = $01");
    EXPECT_EQ(Text(view.Address), "Tile address = 0:$8010");
    EXPECT_EQ(Text(view.HFlip), "HFlip=Yes");
    EXPECT_EQ(Text(view.VFlip), "VFlip=Yes");
    const QImage zoom = Picture(view.Details.PaintBox2);
    EXPECT_EQ(zoom.pixelColor(7 * 16, 7 * 16), colour3);
    EXPECT_EQ(zoom.pixelColor(0, 0), colour0);

    view.PaintBox1MouseMove(13, 4);
    EXPECT_EQ(Text(view.Address), "Tile address = 1:$8010");
    EXPECT_EQ(Text(view.HFlip), "HFlip=Yes");
}

TEST_F(ViewersTest, MonochromeMapIgnoresAttributes) {
    Io(kLCDC) = kLcdcOn | kLcdcUnsignedTiles | kLcdcBgOn;
    CornerTile(0x0010);
    FillTile(0x2010, 0xFF, 0xFF);
    SetMapEntry(0x1800, 0x01, 0x68);
    TMapWnd view;
    view.show();
    view.Refresh();
    const QImage map = Picture(view.PaintBox1);
    EXPECT_EQ(map.pixelColor(0, 0), Grey(0));  // BGP FC: colour 3 is black
    EXPECT_EQ(map.pixelColor(7, 7), Grey(255));

    view.PaintBox1MouseMove(0, 0);
    EXPECT_EQ(Text(view.Address), "Tile address = 0:$8010");
    EXPECT_EQ(Text(view.HFlip), "HFlip=No");
    EXPECT_EQ(Text(view.VFlip), "VFlip=No");
    EXPECT_EQ(Text(view.Details.R[0]), "R=31");
    EXPECT_EQ(Text(view.Details.R[3]), "R=0");
}

TEST_F(ViewersTest, MapPointerFindsTheEntryAndItsTile) {
    Io(kLCDC) = kLcdcOn | kLcdcBgOn;  // signed tile numbers: map byte 00 is tile 256 at 9000
    SetMapEntry(0x1800 + 31, 0x42, 0);
    SetMapEntry(0x1800 + 32 * 31, 0x80, 0);
    SetMapEntry(0x1C00, 0x33, 0);
    TMapWnd view;
    view.Refresh();

    view.PaintBox1MouseMove(0, 0);
    EXPECT_EQ(Text(view.Number), "Tile number = $00");
    EXPECT_EQ(Text(view.Address), "Tile address = 0:$9000");
    MovePointer(view.PaintBox1, {287, 0});
    EXPECT_EQ(Text(view.Number), "Tile number = $42");
    EXPECT_EQ(Text(view.Address), "Tile address = 0:$9420");
    view.PaintBox1MouseMove(0, 287);
    EXPECT_EQ(Text(view.Number), "Tile number = $80");
    EXPECT_EQ(Text(view.Address), "Tile address = 0:$8800");
    view.PaintBox1MouseMove(288, 0);  // outside the picture: nothing changes
    EXPECT_EQ(Text(view.Number), "Tile number = $80");

    view.TabControl1->setCurrentIndex(1);
    EXPECT_EQ(view.MapBase(), 0x1C00);
    view.PaintBox1MouseMove(0, 0);
    EXPECT_EQ(Text(view.Number), "Tile number = $33");
    view.TabControl1->setCurrentIndex(0);
    EXPECT_EQ(view.MapBase(), 0x1800);
}

// --- a colour game ---------------------------------------------------------------

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int DistinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y));
    return colours.size();
}

int ColoursUsed(int tile) {
    QSet<int> used;
    for (const auto& row : DecodeTile(TileOffset(tile), false, false))
        for (uint8_t u : row) used.insert(u);
    return used.size();
}

// A colour game after its title screen has come up: the viewers show its colours.
// KSTX_SHOT_ROM picks another colour program; KSTX_SHOT_DIR saves the three windows
// (tools/shoot-viewers.sh takes the pictures in docs/ this way).
TEST_F(ViewersTest, ColourGameInAllThreeViewers) {
    std::string rom = qEnvironmentVariable("KSTX_SHOT_ROM").toStdString();
    if (rom.empty()) rom = std::string(KSTX_SHARED_DIR) + "/roms/homebrew/ucity/ucity.gbc";
    const std::vector<uint8_t> image = ReadFile(rom);
    if (image.empty()) GTEST_SKIP() << "colour program not found: " << rom;
    Load(image);  // from a temporary copy: the game keeps a battery save
    for (int i = 0; i < 320 && kstx::Run.Running; ++i) KSTX_Run();  // ten seconds
    ASSERT_TRUE(Machine.ColorPalettesUsed) << "the program never wrote a colour palette";

    TPalView palettes;
    TTileWnd tiles;
    TMapWnd map;
    for (QWidget* w : {static_cast<QWidget*>(&palettes), static_cast<QWidget*>(&tiles),
                       static_cast<QWidget*>(&map)})
        w->show();
    palettes.Refresh();
    tiles.Refresh();
    map.TabControl1->setCurrentIndex((Io(kLCDC) & kLcdcBgMap1) ? 1 : 0);  // the background's map
    map.Refresh();
    // Point at a tile of some colour palette other than 0 that uses three colours or more.
    const std::array<int, 768> table = tiles.PaletteTable();
    int pointed = 0;
    while (pointed < 767 && (table[pointed] < 1 || ColoursUsed(pointed) < 3)) ++pointed;
    tiles.PaintBox1MouseMove(20 * (pointed / 24) + 5, 20 * (pointed % 24) + 5);
    map.PaintBox1MouseMove(9 * 9 + 4, 7 * 9 + 4);

    EXPECT_EQ(tiles.PaintBox1->size(), QSize(640, 480));
    EXPECT_GT(DistinctColours(Picture(tiles.PaintBox1)), 8);
    EXPECT_GT(DistinctColours(Picture(map.PaintBox1)), 8);
    QSet<QRgb> swatches;
    for (int p = 0; p < 8; ++p)
        for (int c = 0; c < 4; ++c) swatches.insert(palettes.Bg[p][c]->Fill().rgb());
    EXPECT_GT(swatches.size(), 4);

    const QString folder = qEnvironmentVariable("KSTX_SHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    EXPECT_TRUE(palettes.grab().save(folder + "/viewers-palettes.png"));
    EXPECT_TRUE(tiles.grab().save(folder + "/viewers-tiles.png"));
    EXPECT_TRUE(map.grab().save(folder + "/viewers-map.png"));
}

}  // namespace
}  // namespace kstx
