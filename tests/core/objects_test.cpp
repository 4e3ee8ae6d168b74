// The objects as the sprite viewer reads them: which cover the current line and which
// ten the LCD takes, and the pictures of tall and flipped objects.
#include "objects.h"

#include <gtest/gtest.h>

#include <cstring>

#include "machine_fixture.h"

namespace kstx {
namespace {

class ObjectsTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::memset(Mem.Oam, 0, sizeof Mem.Oam);
        Io(kLCDC) = kLcdcOn | kLcdcObjOn;
        Machine.ColorPalettesUsed = 0;
    }
    static void SetObject(int n, uint8_t y, uint8_t x, uint8_t tile, uint8_t attributes) {
        Mem.Oam[4 * n] = y;
        Mem.Oam[4 * n + 1] = x;
        Mem.Oam[4 * n + 2] = tile;
        Mem.Oam[4 * n + 3] = attributes;
    }
};

TEST_F(ObjectsTest, TheFirstTenCoveringTheLineAreTakenWhereverTheyStand) {
    Machine.LY = 20;
    for (int n = 0; n < 12; ++n) SetObject(n * 3, 20 + 16 - (n % 8), n == 1 ? 200 : 8, 0, 0);
    SetObject(1, 20 + 16 + 1, 8, 0, 0);  // starts a line below
    SetObject(2, 20 + 16 - 8, 8, 0, 0);  // ended a line above
    const auto objects = ReadObjects();
    int covering = 0, taken = 0;
    for (const ObjectInfo& o : objects) {
        covering += o.onLine;
        taken += o.selectedOnLine;
    }
    EXPECT_EQ(covering, 12);
    EXPECT_EQ(taken, kObjectsPerLine);
    EXPECT_TRUE(objects[3].selectedOnLine) << "parked at X 200, it still takes a place";
    EXPECT_TRUE(objects[27].selectedOnLine);
    EXPECT_FALSE(objects[30].selectedOnLine);
    EXPECT_FALSE(objects[1].onLine);
    EXPECT_FALSE(objects[2].onLine);

    Io(kLCDC) |= kLcdcObjTall;
    EXPECT_TRUE(ReadObjects()[2].onLine) << "sixteen lines tall, it reaches line 20";
}

TEST_F(ObjectsTest, TallObjectsStackTheirTwoTilesAndFlipAsOne) {
    Io(kLCDC) |= kLcdcObjTall;
    // Tile 6: colour 1 on its first row; tile 7: colour 2 on its last row.
    std::memset(&Mem.Vram[6 * 16], 0, 32);
    Mem.Vram[6 * 16] = 0x80;
    Mem.Vram[7 * 16 + 15] = 0x01;
    SetObject(0, 16, 8, 0x07, 0);  // bit 0 of the tile is ignored
    SetObject(1, 16, 8, 0x06, kAttrFlipX | kAttrFlipY);
    const auto objects = ReadObjects();
    const ObjectPixels upright = DecodeObject(objects[0]);
    EXPECT_EQ(upright[0][0], 1);
    EXPECT_EQ(upright[15][7], 2);
    const ObjectPixels turned = DecodeObject(objects[1]);
    EXPECT_EQ(turned[15][7], 1);
    EXPECT_EQ(turned[0][0], 2);

    Machine.ColorPalettesUsed = 1;
    SetObject(2, 16, 8, 0x06, kAttrBank1 | 6);
    Mem.Vram[0x2000 + 6 * 16] = 0xFF;
    const ObjectInfo colour = ReadObjects()[2];
    EXPECT_TRUE(colour.bank1);
    EXPECT_EQ(colour.palette, 6);
    EXPECT_EQ(DecodeObject(colour)[0][3], 1);
    Video.ObjPalDisplay[6 * 4 + 2] = 0x1234;
    EXPECT_EQ(ObjectColours(colour)[2], 0x1234);
}

}  // namespace
}  // namespace kstx
