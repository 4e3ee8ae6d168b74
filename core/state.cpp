// The machine records, their values at library load, and the power-on reset.
#include <cstring>

#include "io.h"
#include "lcd.h"
#include "machine.h"
#include "memory.h"
#include "scheduler.h"
#include "sound.h"
#include "timer.h"

namespace kstx {

CpuState Cpu;
MachineState Machine;
RunControl Run;
HostState HostRec;
MemoryState Mem;
VideoState Video;

void InitStaticValues() {
    std::memset(&Cpu, 0, sizeof Cpu);
    std::memset(&Machine, 0, sizeof Machine);
    std::memset(&Run, 0, sizeof Run);
    std::memset(static_cast<void*>(&HostRec), 0, sizeof HostRec);
    std::memset(&Video, 0, sizeof Video);
    Mem.RomImage.clear();
    Mem.RomSize = 0;
    Mem.CartRam.clear();
    Mem.CartRamSize = 0;
    std::memset(Mem.Vram, 0, sizeof Mem.Vram);
    std::memset(Mem.Wram, 0, sizeof Mem.Wram);
    std::memset(Mem.Oam, 0, sizeof Mem.Oam);
    std::memset(Mem.IoPage, 0, sizeof Mem.IoPage);
    std::memset(Mem.PageTable, 0, sizeof Mem.PageTable);
    Mem.MbcKind = BankController::None;
    Mem.RomBank = Mem.RamBank = Mem.BankMode = Mem.RamEnabled = 0;
    Mem.BankLow = Mem.BankHigh = Mem.ClockRegister = Mem.HasClock = 0;
    std::memset(&Mem.Clock, 0, sizeof Mem.Clock);
    Mem.VramBank = Mem.DmaSourceRegion = Mem.HasBattery = Mem.CartType = 0;
    Mem.RomPath.clear();

    Machine.SpeedFactor = 1;
    Machine.JoypadState = 0xFF;
    Machine.LCDScaleFact = 2;
    Machine.SoundQuality = 2;
    Machine.PendingWarning = -1;
    Machine.SpeedRestrict = 1;
    Machine.SoundRegsChanged = 1;
    Machine.LcdOnThisFrame = 1;
    Machine.ReadByteHook = ReadChecked;
    Machine.WriteByteHook = WriteChecked;
    Run.Running = 1;
    Run.CodeListStale = 1;
}

namespace {
struct LoadTimeValues {
    LoadTimeValues() { InitStaticValues(); }
} gLoadTimeValues;

struct IoResetValue {
    uint16_t address;
    uint8_t value;
};

// The registers as the colour console's start-up leaves them; their unused bits read as
// 1 whatever is stored.
constexpr IoResetValue kIoPowerOn[] = {
    {kP1, 0xCF},   {kTIMA, 0x00}, {kTMA, 0x00},  {kTAC, 0x00},  {kIF, 0xE1},   {kNR10, 0x80},
    {kNR11, 0xBF}, {kNR12, 0xF3}, {kNR14, 0x3F}, {kNR21, 0x3F}, {kNR22, 0x00}, {kNR24, 0x3F},
    {kNR30, 0x7F}, {kNR31, 0xFF}, {kNR32, 0x9F}, {kNR34, 0xBF}, {kNR41, 0xFF}, {kNR42, 0x00},
    {kNR43, 0x00}, {kNR44, 0x3F}, {kNR50, 0x77}, {kNR51, 0xF3}, {kNR52, 0xF1}, {kLCDC, 0x91},
    {kSCY, 0x00},  {kSCX, 0x00},  {kLYC, 0x00},  {kDMA, 0x00},  {kBGP, 0xFC},  {kOBP0, 0x00},
    {kOBP1, 0x00}, {kWY, 0x00},   {kWX, 0x00},   {kKEY1, 0x00}, {kVBK, 0x00},  {kBCPS, 0x80},
    {kBCPD, 0xFF}, {kOCPS, 0x80}, {kOCPD, 0xFF}, {kSVBK, 0x01}, {kIE, 0x00},
    // No link-port transfer under way; internal clock, fast rate.
    {kSB, 0x00},   {kSC, 0x7F},
};

constexpr size_t kTitleOffset = 0x134;
constexpr size_t kTitleBytes = 16;
constexpr size_t kColourFlagOffset = 0x143;
constexpr size_t kNewLicenseeOffset = 0x144;
constexpr size_t kOldLicenseeOffset = 0x14B;

// The processor's registers as the colour console's start-up hands over. For a game
// made for the monochrome console the start-up looks the game up among Nintendo's
// titles to colour it, and B keeps the title's checksum when the game is Nintendo's.
void ResetProcessorRegisters() {
    Cpu.A = 0x11;  // the colour console's signature
    Cpu.Flags = kFlagZ;
    Cpu.NFlag = 0;
    Cpu.SP = 0xFFFE;
    Cpu.PC = 0x0100;
    const std::vector<uint8_t>& rom = Mem.RomImage;
    if (rom.size() > kColourFlagOffset && (rom[kColourFlagOffset] & 0x80)) {
        Cpu.BC = 0x0000;
        Cpu.DE = 0xFF56;
        Cpu.HL = 0x000D;
        return;
    }
    const bool nintendo = rom.size() > kOldLicenseeOffset &&
                          (rom[kOldLicenseeOffset] == 0x01 ||
                           (rom[kOldLicenseeOffset] == 0x33 && rom[kNewLicenseeOffset] == '0' &&
                            rom[kNewLicenseeOffset + 1] == '1'));
    uint8_t titleSum = 0;
    if (nintendo)
        for (size_t i = kTitleOffset; i < kTitleOffset + kTitleBytes; ++i) titleSum = static_cast<uint8_t>(titleSum + rom[i]);
    Cpu.BC = static_cast<uint16_t>(titleSum << 8);
    Cpu.DE = 0x0008;
    // The two titles whose start-up animates the logo leave HL in its map.
    Cpu.HL = (titleSum == 0x43 || titleSum == 0x58) ? 0x991A : 0x007C;
}
}  // namespace

void ResetMachine() {
    if (!Machine.RomLoaded) return;

    // The processor starts afresh: a game halted with interrupts on would otherwise
    // take its next interrupt as if returning from that HALT, into the middle of an
    // instruction of the new start.
    Cpu.Clock = 0;
    ResetProcessorRegisters();
    Cpu.IME = 0;
    Cpu.EiDelay = 0;
    Cpu.Halted = 0;

    for (const IoResetValue& r : kIoPowerOn) Io(r.address) = r.value;

    ResetMemoryMap();

    Machine.InterruptRequest = Io(kIF) & kInterruptBits;
    ResetTimer(0);
    // The start-up hands over as VBlank begins.
    Machine.LcdMode = kModeVBlank;
    Machine.LY = 144;
    Machine.StatLine = 0;
    Cpu.LcdCountdown = kLineClocks;
    Machine.SpeedFactor = 1;
    // Transfers of the game before: OAM DMA, the video RAM DMA's stall, the link port.
    Machine.DmaCountdown = 0;
    Machine.StallCountdown = 0;
    Machine.SerialCountdown = 0;

    std::memset(Mem.Vram, 0, sizeof Mem.Vram);
    for (int i = 0; i < 32; ++i) {
        uint16_t shade = DmgShades[i & 3];
        Video.BgPalRaw[i] = Video.ObjPalRaw[i] = shade;
        Video.BgPalDisplay[i] = Video.ObjPalDisplay[i] = shade;
    }

    ResetSound();
    SyncSoundClock();
    PlanCountdowns();
    Machine.LcdOnThisFrame = 1;
    Machine.ColorPalettesUsed = 0;
    std::memset(Mem.Oam, 0, sizeof Mem.Oam);
}

}  // namespace kstx
