// The sprite viewer on hand-made OAM and video RAM (positions, tiles, attributes,
// palettes, pictures, the objects on the current line), its refresh with the debugger
// window, and the demo's objects in play (the screenshot in docs/ when KSTX_SHOT_DIR
// names a folder, as tools/shoot-debugger-views.sh does).
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTableWidget>

#include <cstring>

#include "debugger/ui/palview.h"
#include "debugger/ui/spriteview.h"
#include "machine.h"
#include "qthost_fixture.h"
#include "runcontrol.h"

namespace kstx {
namespace {

class SpriteViewTest : public test::QtHostTest {
protected:
    void SetUp() override {
        QtHostTest::SetUp();
        Load(test::TinyRom());
        std::memset(Mem.Oam, 0, sizeof Mem.Oam);
        Io(kLCDC) = kLcdcOn | kLcdcObjOn;
        Machine.LY = 50;
        Machine.ColorPalettesUsed = 0;
        // Tile 1: one pixel of colour 3 in the top left corner, the rest colour 0.
        std::memset(&Mem.Vram[16], 0, 16);
        Mem.Vram[16] = Mem.Vram[17] = 0x80;
        // Tile 3 of bank 1 all colour 1.
        for (int row = 0; row < 8; ++row) Mem.Vram[0x2000 + 3 * 16 + 2 * row] = 0xFF;
        for (int i = 0; i < 8; ++i) Video.ObjPalDisplay[i] = static_cast<uint16_t>(0x1000 * i + i);
    }

    static void SetObject(int n, uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes) {
        uint8_t* entry = &Mem.Oam[4 * n];
        entry[0] = y;
        entry[1] = x;
        entry[2] = tile;
        entry[3] = attributes;
    }

    QString Cell(TSpriteWnd& view, int row, int column) const { return view.Objects->item(row, column)->text(); }
};

TEST_F(SpriteViewTest, ListsEveryObjectWithItsPlaceTileAttributesAndLine) {
    SetObject(0, 50 + 16, 8 + 10, 0x01, kAttrFlipX);
    SetObject(1, 0, 0, 0x02, kAttrMonoPalette1 | kAttrFlipY | kAttrBehindBg);  // above the screen
    for (int n = 2; n < 13; ++n) SetObject(n, 50 + 16 - 7, static_cast<uint8_t>(8 * n), 0x01, 0);  // line 50 is their last
    TSpriteWnd view;
    view.Refresh();
    ASSERT_EQ(view.Objects->rowCount(), 40);
    using C = TSpriteWnd::Column;
    EXPECT_EQ(Cell(view, 0, C::kNumber), "0");
    EXPECT_EQ(Cell(view, 0, C::kY), "42");
    EXPECT_EQ(Cell(view, 0, C::kX), "12");
    EXPECT_EQ(Cell(view, 0, C::kTile), "01");
    EXPECT_EQ(Cell(view, 0, C::kAttributes), "20");
    EXPECT_EQ(Cell(view, 0, C::kPalette), "OBP0");
    EXPECT_EQ(Cell(view, 0, C::kFlags), "X flip");
    EXPECT_EQ(Cell(view, 0, C::kLine), "on line");
    EXPECT_EQ(Cell(view, 1, C::kPalette), "OBP1");
    EXPECT_EQ(Cell(view, 1, C::kFlags), "Y flip, behind");
    EXPECT_EQ(Cell(view, 1, C::kLine), "");
    EXPECT_EQ(Cell(view, 10, C::kLine), "on line") << "the tenth on the line";
    EXPECT_EQ(Cell(view, 11, C::kLine), "on line, past the 10th");
    EXPECT_EQ(Cell(view, 12, C::kLine), "on line, past the 10th");
    EXPECT_EQ(Cell(view, 13, C::kLine), "");
    EXPECT_EQ(view.LineInfo->text(), "Line 50 (LY): 12 of the objects on it, 10 at most drawn; 8 x 8 objects");
    EXPECT_NE(view.Objects->item(0, C::kLine)->background(), view.Objects->item(1, C::kLine)->background());

    // Tall objects: two tiles, and a line further down is covered.
    Io(kLCDC) |= kLcdcObjTall;
    Machine.LY = 57;
    view.Refresh();
    EXPECT_EQ(Cell(view, 0, C::kTile), "00/01");
    EXPECT_EQ(Cell(view, 0, C::kLine), "on line");
    EXPECT_EQ(Cell(view, 2, C::kLine), "on line");
    EXPECT_TRUE(view.LineInfo->text().endsWith("8 x 16 objects"));
}

TEST_F(SpriteViewTest, PicturesUseTheObjectsPaletteAndFlips) {
    SetObject(0, 16, 8, 0x01, kAttrFlipX);
    SetObject(1, 16, 8, 0x01, kAttrMonoPalette1);
    TSpriteWnd view;
    const auto objects = ReadObjects();
    const QImage flipped = view.ObjectPicture(objects[0], 1);
    const QImage plain = view.ObjectPicture(objects[1], 1);
    const QRgb background = view.palette().color(QPalette::Base).rgb();
    EXPECT_EQ(flipped.pixel(7, 0), DisplayColour(Video.ObjPalDisplay[3]).rgb()) << "OBP0, colour 3";
    EXPECT_EQ(flipped.pixel(0, 0), background) << "colour 0 is transparent";
    EXPECT_EQ(plain.pixel(0, 0), DisplayColour(Video.ObjPalDisplay[4 + 3]).rgb()) << "OBP1, colour 3";
    const QImage big = view.ObjectPicture(objects[1], 3);
    EXPECT_EQ(big.size(), QSize(24, 48));
    EXPECT_EQ(big.pixel(2, 2), plain.pixel(0, 0));
    EXPECT_EQ(big.pixel(3, 0), background);

    // A colour game: the palette from the attributes, the tile from bank 1.
    Machine.ColorPalettesUsed = 1;
    SetObject(2, 16, 8, 0x03, kAttrBank1 | 5);
    view.Refresh();
    EXPECT_EQ(view.Objects->item(2, TSpriteWnd::kPalette)->text(), "OBJ 5, bank 1");
    const QImage colour = view.ObjectPicture(ReadObjects()[2], 1);
    EXPECT_EQ(colour.pixel(4, 4), DisplayColour(Video.ObjPalDisplay[5 * 4 + 1]).rgb());
}

TEST_F(SpriteViewTest, OpensFromTheViewMenuAndFollowsTheDebuggerRefresh) {
    KSTX_EnterDebug();
    wnd->Sprite1->trigger();
    TSpriteWnd* view = wnd->SpriteWnd();
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->Objects->item(5, TSpriteWnd::kY)->text(), "00");
    Mem.Oam[4 * 5] = 0x77;
    wnd->Update();
    EXPECT_EQ(view->Objects->item(5, TSpriteWnd::kY)->text(), "77");
    view->hide();
    Mem.Oam[4 * 5] = 0x78;
    wnd->Update();
    EXPECT_EQ(view->Objects->item(5, TSpriteWnd::kY)->text(), "77") << "hidden, it is not refreshed";
}

#ifdef KSTX_DEMO_ROM
// The demo in play: the kestrel and the stars are objects on the screen.
TEST_F(SpriteViewTest, DemoObjectsInPlay) {
    const std::vector<uint8_t> image = test::ReadFileBytes(KSTX_DEMO_ROM);
    if (image.empty()) GTEST_SKIP() << "the demo cartridge was not built: " << KSTX_DEMO_ROM;
    const test::TempRomFile rom(image, "demo.gbc");
    KSTX_LoadROM(rom.Path().c_str());
    ASSERT_TRUE(Machine.RomLoaded);
    // 32 calls are a second: START on the title, then a flight to the right.
    for (int call = 0; call < 110; ++call) {
        if (call == 75) KSTX_KeyDown(KSTX_BUTTON_START);
        if (call == 78) KSTX_KeyUp(KSTX_BUTTON_START);
        if (call == 85) KSTX_KeyDown(KSTX_BUTTON_RIGHT);
        KSTX_Run();
    }
    KSTX_KeyUp(KSTX_BUTTON_RIGHT);
    KSTX_EnterDebug();
    int visible = 0;
    for (const ObjectInfo& o : ReadObjects())
        if (o.y > 0 && o.y < 160 && o.x > 0 && o.x < 168) ++visible;
    EXPECT_GE(visible, 2) << "the kestrel and a star";
    // Step to a line through the kestrel (object 0).
    const int kestrelLine = ReadObjects()[0].y - 16 + 4;
    for (int i = 0; i < 100000 && Machine.LY != kestrelLine; ++i) StepCommand();
    ASSERT_EQ(Machine.LY, kestrelLine);
    wnd->Sprite1->trigger();
    TSpriteWnd* view = wnd->SpriteWnd();
    EXPECT_EQ(view->Objects->item(0, TSpriteWnd::kLine)->text(), "on line");

    const QString folder = qEnvironmentVariable("KSTX_SHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        EXPECT_TRUE(view->grab().save(folder + "/viewers-sprites.png"));
    }
    view->hide();
    KSTX_CloseROM();
}
#endif

}  // namespace
}  // namespace kstx
