// The demo cartridge built from demo/: its header must be what a console and our loader expect.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path DemoRomPath()
{
#ifdef KSTX_DEMO_ROM
    return KSTX_DEMO_ROM;
#else
    // kstx-run sits at the top of the build tree, and demo/CMakeLists.txt builds into demo/.
    return fs::path(KSTX_RUN_PATH).parent_path() / "demo" / "demo.gbc";
#endif
}

class DemoRom : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path path = DemoRomPath();
        if (!fs::exists(path))
            GTEST_SKIP() << "the demo cartridge was not built (is sdcc installed?): " << path;
        std::ifstream in(path, std::ios::binary);
        rom_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GE(rom_.size(), 0x8000u) << path;
    }

    std::vector<uint8_t> rom_;
};

TEST_F(DemoRom, HeaderChecksumCoversTitleToVersion)
{
    // The boot program refuses a cartridge whose 0x14D is not this sum over 0x134-0x14C.
    uint8_t sum = 0;
    for (size_t a = 0x134; a <= 0x14C; ++a)
        sum = static_cast<uint8_t>(sum - rom_[a] - 1);
    EXPECT_EQ(rom_[0x14D], sum);
}

TEST_F(DemoRom, GlobalChecksumIsTheSumOfEveryOtherByte)
{
    uint16_t sum = 0;
    for (size_t a = 0; a < rom_.size(); ++a)
        if (a != 0x14E && a != 0x14F)
            sum = static_cast<uint16_t>(sum + rom_[a]);
    EXPECT_EQ((rom_[0x14E] << 8) | rom_[0x14F], sum) << "stored big-endian";
}

TEST_F(DemoRom, DeclaresColourSupportMbc5AndBatteryRam)
{
    EXPECT_EQ(rom_[0x143], 0x80) << "runs on both consoles, with colour on the Game Boy Color";
    EXPECT_EQ(rom_[0x147], 0x1B) << "MBC5 + RAM + battery, so a .sav file is kept";
    EXPECT_EQ(rom_[0x148], 0x00) << "32 KiB of ROM";
    EXPECT_EQ(rom_.size(), 0x8000u) << "the file is exactly as long as the header says";
    EXPECT_EQ(rom_[0x149], 0x02) << "one 8 KiB RAM bank";
}

TEST_F(DemoRom, EntryPointJumpsPastTheHeader)
{
    EXPECT_EQ(rom_[0x100], 0x00) << "nop";
    ASSERT_EQ(rom_[0x101], 0xC3) << "jp";
    const unsigned target = rom_[0x102] | (rom_[0x103] << 8);
    EXPECT_GE(target, 0x150u);
    EXPECT_LT(target, 0x8000u);
}

}  // namespace
