// Loading ROM images by their header, refusals, battery saves that survive
// failures, and the power-on state a load or reset gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "cartridge.h"
#include "io.h"
#include "memory.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;

class CartridgeTest : public TinyRomTest {
protected:
    // Loads without the fixture's assertion, for refusals.
    void TryLoad(const std::vector<uint8_t>& image, const std::string& name = "game.gb") {
        file_ = std::make_unique<TempRomFile>(image, name);
        host.ClearRecords();
        KSTX_LoadROM(file_->Path().c_str());
    }
    std::string LastMessage() const { return host.messages.empty() ? "" : host.messages.back().text; }

    std::unique_ptr<TempRomFile> file_;
};

TEST_F(CartridgeTest, EveryCartridgeTypeIsAcceptedOrRefusedWithItsMessage) {
    const std::map<int, std::string> refusals = {
        {0x0B, "MMM01 cartridges are not supported"}, {0x0C, "MMM01 cartridges are not supported"},
        {0x0D, "MMM01 cartridges are not supported"}, {0x1F, "Pocket Camera is not supported"},
        {0xFD, "Bandai TAMA5 cartridges are not supported"},
        {0xFE, "Hudson HuC cartridges are not supported"}, {0xFF, "Hudson HuC cartridges are not supported"}};
    using enum BankController;
    const std::map<int, std::pair<BankController, int>> accepted = {
        {0x00, {None, 0}}, {0x01, {Mbc1, 0}}, {0x02, {Mbc1, 0}}, {0x03, {Mbc1, 1}},
        {0x05, {Mbc2, 0}}, {0x06, {Mbc2, 1}}, {0x08, {None, 0}}, {0x09, {None, 1}},
        {0x0F, {Mbc3, 1}}, {0x10, {Mbc3, 1}}, {0x11, {Mbc3, 0}}, {0x12, {Mbc3, 0}},
        {0x13, {Mbc3, 1}}, {0x19, {Mbc5, 0}}, {0x1A, {Mbc5, 0}}, {0x1B, {Mbc5, 1}},
        {0x1C, {Mbc5Rumble, 0}}, {0x1D, {Mbc5Rumble, 0}}, {0x1E, {Mbc5Rumble, 1}}};
    for (int type = 0; type < 256; ++type) {
        TryLoad(TinyRom(static_cast<uint8_t>(type), 0, 2).Image());
        if (auto it = accepted.find(type); it != accepted.end()) {
            EXPECT_EQ(Machine.RomLoaded, 1) << std::hex << type;
            EXPECT_EQ(Mem.MbcKind, it->second.first) << std::hex << type;
            EXPECT_EQ(Mem.HasBattery, it->second.second) << std::hex << type;
            EXPECT_TRUE(host.messages.empty()) << std::hex << type;
        } else {
            EXPECT_EQ(Machine.RomLoaded, 0) << std::hex << type;
            auto refusal = refusals.find(type);
            EXPECT_EQ(LastMessage(), refusal != refusals.end() ? refusal->second : "Unsupported cartridge type")
                << std::hex << type;
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].caption, "Error");
            EXPECT_EQ(host.messages[0].icon, MsgIcon::Error);
        }
        KSTX_CloseROM();
    }
}

TEST_F(CartridgeTest, EverySizeCode) {
    for (int code = 0; code < 256; ++code) {
        TinyRom rom(0x00, 0x00, 0x00);
        std::vector<uint8_t> image = rom.Image();
        image[0x148] = static_cast<uint8_t>(code);
        TryLoad(image);
        const int64_t size = RomSizeForCode(static_cast<uint8_t>(code));
        if (size > 0) {
            EXPECT_EQ(Machine.RomLoaded, 1) << std::hex << code;
            EXPECT_EQ(Mem.RomSize, size) << "the header's size, not the file's";
            EXPECT_EQ(ProcessorRead(0x7FFF), 0x00);
        } else {
            EXPECT_EQ(Machine.RomLoaded, 0) << std::hex << code;
            EXPECT_EQ(LastMessage(), "Unsupported ROM size");
        }
        KSTX_CloseROM();
    }
    for (int code = 0; code < 256; ++code) {
        TryLoad(TinyRom(0x03, 0x00, static_cast<uint8_t>(code)).Image());
        const int64_t size = RamSizeForCode(static_cast<uint8_t>(code));
        EXPECT_EQ(Machine.RomLoaded, size >= 0 ? 1 : 0) << std::hex << code;
        if (size >= 0) {
            EXPECT_EQ(Mem.CartRamSize, size);
        } else {
            EXPECT_EQ(LastMessage(), "Unsupported RAM size");
        }
        KSTX_CloseROM();
    }
}

TEST_F(CartridgeTest, ShortAndOddFiles) {
    struct Case {
        size_t length;
        bool loads;
        const char* message;
    };
    const Case cases[] = {
        {0, false, "Unsupported ROM size"},     {0x148, false, "Unsupported ROM size"},
        {0x149, false, "Unsupported RAM size"}, {0x14A, true, ""},
    };
    for (const Case& t : cases) {
        std::vector<uint8_t> image = TinyRom().Image();
        image.resize(t.length);
        TryLoad(image);
        EXPECT_EQ(Machine.RomLoaded, t.loads ? 1 : 0) << t.length;
        EXPECT_EQ(LastMessage(), t.message) << t.length;
        if (t.loads) {
            EXPECT_EQ(ProcessorRead(0x4000), 0xFF) << "past the file's end";
        }
        KSTX_CloseROM();
    }
}

TEST_F(CartridgeTest, FoldersAndMissingFilesAreReportedAndLoadNothing) {
    TempRomFile file(TinyRom().Image());
    const std::string folder = fs::path(file.Path()).parent_path().string();
    for (const std::string& path : {folder, folder + "/missing.gb"}) {
        host.ClearRecords();
        KSTX_LoadROM(path.c_str());
        EXPECT_EQ(Machine.RomLoaded, 0);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find(path), std::string::npos);
    }
}

TEST_F(CartridgeTest, PathsWithSpacesNonAsciiAndLengthLoad) {
    const std::string longName = std::string(300, 'x') + ".gb";
    for (const std::string& name : {std::string("my game (v1).gb"), std::string("pokémon ñ.gbc")}) {
        TryLoad(TinyRom(0x03, 0, 2).Image(), name);
        EXPECT_EQ(Machine.RomLoaded, 1) << name;
        KSTX_CloseROM();
        EXPECT_TRUE(fs::exists(SavePathFor(file_->Path()))) << name;
    }
    TempRomFile deep(TinyRom().Image());
    fs::path dir = fs::path(deep.Path()).parent_path();
    for (int i = 0; i < 4; ++i) dir /= std::string(60, 'd');
    fs::create_directories(dir);
    const std::string path = (dir / "deep.gb").string();
    WriteFileBytes(path, TinyRom().Image());
    ASSERT_GT(path.size(), 255u);
    KSTX_LoadROM(path.c_str());
    EXPECT_EQ(Machine.RomLoaded, 1);
}

TEST_F(CartridgeTest, SavePathReplacesOnlyTheFileNameExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/games/puzzle.gb", "/games/puzzle.sav"},
        {"/roms/game", "/roms/game.sav"},
        {"a.b.gbc", "a.b.sav"},
        {"/my.folder/game", "/my.folder/game.sav"},
    };
    for (auto [rom, save] : cases) EXPECT_EQ(SavePathFor(rom), save);
}

TEST_F(CartridgeTest, BatteryRamRoundTripsThroughTheSaveFile) {
    TryLoad(TinyRom(0x1B, 0, 3).Image());
    ProcessorWrite(0x0000, 0x0A);
    ProcessorWrite(0x4000, 0x02);
    ProcessorWrite(0xA000, 0x5A);
    ProcessorWrite(0xBFFF, 0xA5);
    const std::string rom = file_->Path();
    KSTX_CloseROM();
    const std::vector<uint8_t> saved = ReadFileBytes(SavePathFor(rom));
    ASSERT_EQ(saved.size(), 0x8000u);
    EXPECT_EQ(saved[0x4000], 0x5A);
    EXPECT_EQ(saved[0x5FFF], 0xA5);
    EXPECT_FALSE(fs::exists(SavePathFor(rom) + ".tmp"));

    KSTX_LoadROM(rom.c_str());
    EXPECT_EQ(Mem.CartRam[0x4000], 0x5A);
    EXPECT_EQ(Mem.CartRam[0x5FFF], 0xA5);
}

TEST_F(CartridgeTest, ShortAndLongSaveFiles) {
    TryLoad(TinyRom(0x03, 0, 2).Image());
    const std::string rom = file_->Path();
    KSTX_CloseROM();
    WriteFileBytes(SavePathFor(rom), {1, 2, 3});
    KSTX_LoadROM(rom.c_str());
    EXPECT_EQ(Mem.CartRam[0], 1);
    EXPECT_EQ(Mem.CartRam[2], 3);
    KSTX_CloseROM();
    WriteFileBytes(SavePathFor(rom), std::vector<uint8_t>(0x3000, 0x77));
    KSTX_LoadROM(rom.c_str());
    EXPECT_EQ(Mem.CartRam[0x1FFF], 0x77);
    Mem.CartRam[0] = 0x55;
    KSTX_CloseROM();
    // The bytes past the RAM are another program's: kept as they were.
    std::vector<uint8_t> expected(0x3000, 0x77);
    expected[0] = 0x55;
    EXPECT_EQ(ReadFileBytes(SavePathFor(rom)), expected);
}

TEST_F(CartridgeTest, CartridgeWithoutRamNeverEmptiesAnExistingSave) {
    TryLoad(TinyRom(0x03, 0, 0).Image());  // MBC1 with battery, no RAM declared
    const std::string save = SavePathFor(file_->Path());
    WriteFileBytes(save, {9, 9, 9});
    KSTX_CloseROM();
    EXPECT_EQ(ReadFileBytes(save), (std::vector<uint8_t>{9, 9, 9}));
}

// MBC2 declares no RAM, but has 512 cells of its own; ROM+RAM cartridges have no
// enable register. Both keep their RAM in the save.
TEST_F(CartridgeTest, RamOfMbc2AndOfRomRamCartridgesIsSavedAndReloaded) {
    struct Case {
        uint8_t cartType, ramCode;
        bool enable;  // MBC2 needs its RAM enabled; ROM+RAM has no register for it
        size_t saveSize;
        uint16_t address;
        uint8_t written, readBack;
    };
    const Case cases[] = {
        {0x06, 0, true, 0x200, 0xA1FF, 0x5A, 0xFA},   // 4-bit cells
        {0x09, 2, false, 0x2000, 0xBFFF, 0x5A, 0x5A},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << "type " << std::hex << int(t.cartType));
        TryLoad(TinyRom(t.cartType, 0, t.ramCode).Image());
        ASSERT_EQ(Machine.RomLoaded, 1);
        if (t.enable) ProcessorWrite(0x0000, 0x0A);
        ProcessorWrite(t.address, t.written);
        EXPECT_EQ(ProcessorRead(t.address), t.readBack);
        const std::string rom = file_->Path();
        KSTX_CloseROM();
        const std::vector<uint8_t> saved = ReadFileBytes(SavePathFor(rom));
        ASSERT_EQ(saved.size(), t.saveSize);
        EXPECT_EQ(saved.back() | (t.enable ? 0xF0 : 0), t.readBack);

        KSTX_LoadROM(rom.c_str());
        if (t.enable) ProcessorWrite(0x0000, 0x0A);
        EXPECT_EQ(ProcessorRead(t.address), t.readBack) << "reloaded from the save";
    }
}

TEST_F(CartridgeTest, LoadingAnotherImageSavesTheFirstEvenIfTheSecondIsRefused) {
    TryLoad(TinyRom(0x03, 0, 2).Image());
    const std::string first = file_->Path();
    Mem.CartRam[0] = 0x42;
    TempRomFile refused(TinyRom(0xFD).Image());
    KSTX_LoadROM(refused.Path().c_str());
    EXPECT_EQ(Machine.RomLoaded, 0);
    EXPECT_EQ(ReadFileBytes(SavePathFor(first)).at(0), 0x42);
}

TEST_F(CartridgeTest, SaveThatCannotBeWrittenIsReportedAndTheOldOneKept) {
    TryLoad(TinyRom(0x03, 0, 2).Image());
    const std::string save = SavePathFor(file_->Path());
    fs::create_directory(save);  // nothing can be renamed over a folder
    KSTX_CloseROM();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Error");
    EXPECT_NE(host.messages[0].text.find(save), std::string::npos);
    EXPECT_TRUE(fs::is_directory(save));
    EXPECT_FALSE(fs::exists(save + ".tmp"));
}

TEST_F(CartridgeTest, ResetGivesThePowerOnState) {
    TryLoad(TinyRom(0x01, 0x01, 0).Image());
    Cpu.IME = 1;
    Cpu.Halted = 1;
    Cpu.NFlag = 1;
    Cpu.PC = 0x1234;
    Machine.DmaCountdown = 300;
    Machine.StallCountdown = 400;
    Machine.InterruptRequest = kIntTimer | kIntSerial;
    SetDoubleSpeed(true);
    ProcessorWrite(0x2000, 0x03);
    Io(kLCDC) = 0x00;
    Mem.Vram[5] = 0x55;
    Mem.Oam[5] = 0x55;
    Mem.Wram[5] = 0x55;
    RegisterWrite(kBCPS, 0);
    RegisterWrite(kBCPD, 0x1F);
    KSTX_Reset();
    EXPECT_EQ(Cpu.PC, 0x0100);
    EXPECT_EQ(Cpu.SP, 0xFFFE);
    EXPECT_EQ(Cpu.A, 0x11);
    EXPECT_EQ(PackFlags(Cpu.Flags, Cpu.NFlag), kFZ) << "AF = 1180, the colour console's";
    // A monochrome game that is not Nintendo's: the start-up leaves B clear.
    EXPECT_EQ(Cpu.BC, 0x0000);
    EXPECT_EQ(Cpu.DE, 0x0008);
    EXPECT_EQ(Cpu.HL, 0x007C);
    EXPECT_EQ(Cpu.IME, 0);
    EXPECT_EQ(Cpu.Halted, 0);
    EXPECT_EQ(Machine.InterruptRequest, kIntVBlank) << "IF = E1, as the start-up leaves it";
    EXPECT_EQ(Machine.DmaCountdown, 0);
    EXPECT_EQ(Machine.StallCountdown, 0);
    EXPECT_EQ(Machine.SpeedFactor, 1);
    EXPECT_EQ(Io(kKEY1), 0);
    EXPECT_EQ(Machine.LY, 144);
    EXPECT_EQ(Machine.LcdMode, 1);
    EXPECT_EQ(Mem.RomBank, 1);
    EXPECT_EQ(Io(kLCDC), 0x91);
    EXPECT_EQ(Io(kBGP), 0xFC);
    EXPECT_EQ(RegisterRead(kNR52), 0xF0);
    EXPECT_EQ(Io(kSVBK), 1);
    EXPECT_EQ(Mem.Vram[5], 0);
    EXPECT_EQ(Mem.Oam[5], 0);
    EXPECT_EQ(Mem.Wram[5], 0x55) << "work RAM keeps its contents";
    EXPECT_EQ(Machine.ColorPalettesUsed, 0);
    EXPECT_EQ(Video.BgPalDisplay[0], 0x7FFF);
    EXPECT_EQ(Video.ObjPalDisplay[31], 0x0000);
}

TEST_F(CartridgeTest, PowerOnContentsAreTheSameOnEveryLoad) {
    TryLoad(TinyRom(0x03, 0, 2).Image());
    const std::vector<uint8_t> wram(Mem.Wram, Mem.Wram + 64);
    fs::remove(SavePathFor(file_->Path()));
    KSTX_CloseROM();
    fs::remove(SavePathFor(file_->Path()));
    KSTX_LoadROM(file_->Path().c_str());
    EXPECT_EQ(std::vector<uint8_t>(Mem.Wram, Mem.Wram + 64), wram);
}

}  // namespace
}  // namespace kstx::test
