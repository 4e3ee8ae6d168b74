// The records of the one emulated machine. There is no instance handle: the core
// emulates exactly one Game Boy per process, and every block of the core and the
// debugger works on these library-wide records by their field names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hardware.h"

namespace kstx {

// Processor registers and the interpreter's counters. The counters are
// deliberately 16-bit signed: slices and countdowns rely on that wrap-around.
struct CpuState {
    // Processor clocks run since power-on, up to the last time the countdowns were
    // brought up to date; MachineClock (scheduler.h) adds what is pending.
    uint64_t Clock;
    // The clock of the last reload of TIMA from TMA after an overflow: the machine
    // cycle that follows it treats writes of TIMA and TMA its own way.
    uint64_t TimaReloadClock;
    uint8_t Flags;  // kFlagZ, kFlagH, kFlagC; N lives in NFlag
    uint8_t A;
    uint16_t BC, DE, HL;
    uint16_t SP;
    uint16_t PC;
    uint16_t Operand;  // data latch of the last memory access
    uint8_t NFlag;
    uint8_t IME;
    // EI ran as a single step of the debugger: the instruction after it runs before
    // any interrupt is taken.
    uint8_t EiDelay;
    int16_t ClocksLeft;
    // The divider's 16-bit counter (DIV is its high byte, TIMA counts the falling edges
    // of one of its bits) is the clock count plus this; a write of DIV restarts it at 0.
    uint16_t DivOffset;
    // Clocks to the timer's next event: the next falling edge of its bit, or the
    // reload of TIMA one machine cycle after it overflowed.
    int16_t TimerCountdown;
    uint8_t TimaReloadPending;
    int16_t LcdCountdown;
    int16_t FrameSkipCount;
    uint16_t InstrPC;
    uint8_t Halted;
    int16_t SliceBudget;
    // The clocks the running slice takes once its budget is spent: the budget it began
    // with, less what a register write cut off. Equal to SliceBudget between slices.
    int16_t SliceClocks;
    // While a register is accessed: the clocks of the running instruction that come
    // after the machine cycle of the access (scheduler.h, AccessClock).
    int16_t AccessLead;
    // While the interpreter runs: the slices' clocks not yet taken off the countdowns
    // (less those of the running slice that a register access already took off), the
    // least of the running countdowns, and the least of those a slice's budget stops at
    // (scheduler.h).
    int32_t PendingClocks;
    int32_t NearestCountdown;
    int32_t BudgetLimit;
};

using ReadFn = uint8_t (*)(uint16_t address);
using WriteFn = void (*)(uint16_t address, uint8_t value);

// Status of the emulated machine and the core's settings.
struct MachineState {
    int32_t RomLoaded;
    int32_t SpeedFactor;
    int32_t JoypadState;  // active low: Right, Left, Up, Down, A, B, Select, Start
    int32_t TimerPeriod;
    int32_t InterruptRequest;
    int32_t LcdMode;
    int32_t LY;
    int32_t LCDUpdateFreq;
    int32_t LCDScaleFact;
    int32_t SoundEnabled;
    int32_t SoundQuality;
    int32_t ColorPalettesUsed;
    int32_t PendingWarning;
    int32_t SpeedRestrict;
    int32_t DmaCountdown;
    int32_t StallCountdown;
    int32_t SerialCountdown;  // clocks left of a link-port transfer on the internal clock, 0 for none
    int32_t SoundRegsChanged;
    int32_t LcdOnThisFrame;
    // The clocks of the running line's HBlank: what its transfer left of the line.
    int32_t HBlankClocks;
    // The LCD's interrupt line, the OR of the sources STAT enables: a request is raised
    // only when it rises.
    int32_t StatLine;
    ReadFn ReadByteHook;
    WriteFn WriteByteHook;
};

constexpr int kMaxBreakpoints = 256;

// Run and stop flags shared by the interpreter and the debugger.
struct RunControl {
    int32_t Running;
    int32_t Debugging;
    int32_t PerInstructionChecks;
    int32_t DebugCursor;
    int32_t ControlTransferMark;
    int32_t RunToCursorActive;
    int32_t RunToAddress;
    int32_t BreakpointCount;
    int32_t Breakpoints[kMaxBreakpoints];
    int32_t LdBBStops;  // "ld b,b" stops like a breakpoint (test programs end with it)
    int32_t StepOverActive;
    int32_t StepOverFirst;
    int32_t StepOverTarget;
    uint16_t StepOverSP;
    int32_t StepOverNoCall;
    int32_t CodeViewMoved;
    int32_t CodeListStale;
    int32_t FirstLineLength;
};

constexpr int kWarningCount = 11;
constexpr int kLcdMaxWidth = 320;
constexpr int kLcdMaxHeight = 288;

// Host-side objects and measurements. The LCD bitmap is owned by the core: 15-bit
// pixels (red bits 10-14, green 5-9, blue 0-4), drawn on the host through the Host.
struct HostState {
    int32_t Initialised;
    intptr_t HostWindow;
    uint16_t LcdBitmap[kLcdMaxWidth * kLcdMaxHeight];
    uint16_t* RowPointers[kLcdMaxHeight];
    int32_t LcdPosX, LcdPosY;
    uint32_t ThrottlePeriod;
    uint32_t ThrottleRef;
    int32_t SpeedAccum;
    uint32_t SpeedWindowStart;
    int32_t SpeedWindowStarted;
    int32_t PercentSpeed;
    int32_t WarningEnabled[kWarningCount];
    int32_t AnyWarningEnabled;
    int32_t AccessMode;
    int32_t ClockCarry;
};

// The real-time clock of a clock cartridge (MBC3 types 0F and 10). Its counters are,
// in register order 08-0C: seconds, minutes, hours, day bits 0-7, and the day-high
// register (day bit 8, halt, day carry). They run from the host's wall clock.
struct CartClock {
    uint8_t Counters[5];  // as of SyncTime
    uint8_t Latched[5];   // what the game reads at A000-BFFF
    int64_t SyncTime;     // host UNIX time, in seconds, at which Counters were brought up to date
    int32_t LatchArmed;   // the last write to 6000-7FFF was 0: a write of 1 latches
};

// Emulated memory and the cartridge's bank controller state.
struct MemoryState {
    std::vector<uint8_t> RomImage;  // RomSize bytes
    uint32_t RomSize;
    std::vector<uint8_t> CartRam;  // CartRamSize bytes, empty when the cartridge has none
    uint32_t CartRamSize;
    // Bytes of the battery save file past the cartridge RAM (a clock's registers, or
    // whatever another program keeps there), written back unchanged after the RAM.
    std::vector<uint8_t> SaveTrailer;
    uint8_t Vram[0x4000];
    uint8_t Wram[0x8000];
    uint8_t Oam[160];
    uint8_t IoPage[256];
    uint8_t* PageTable[16];
    // High RAM (FF80-FFFE) as the processor reaches it without a hook: IoPage's top, or
    // null while data breakpoints watch page F.
    uint8_t* HighRam;
    BankController MbcKind;
    int32_t RomBank;  // the bank mapped at 4000-7FFF
    int32_t RamBank;
    int32_t BankMode;
    // MBC1's two bank registers: the 5-bit one at 2000-3FFF (0 counts as 1) and the
    // 2-bit one at 4000-5FFF; RomBank and RamBank are made from them.
    int32_t BankLow;
    int32_t BankHigh;
    // MBC3: the clock register 08-0C that A000-BFFF shows instead of RAM, or 0.
    int32_t ClockRegister;
    int32_t HasClock;
    CartClock Clock;
    int32_t RamEnabled;
    int32_t VramBank;
    int32_t DmaSourceRegion;
    int32_t HasBattery;
    int32_t CartType;
    std::string RomPath;
};

// Palette memory, the colour-correction table and the renderer's per-frame state.
struct VideoState {
    uint16_t BgPalRaw[32];
    uint16_t ObjPalRaw[32];
    uint16_t BgPalDisplay[32];
    uint16_t ObjPalDisplay[32];
    uint16_t ColourTable[32768];
    uint16_t LcdOffColour;
    int32_t WindowStartY;
    int32_t WindowLine;
};

// The machine's records never leave the library (the shared one exports only the KSTX_*
// functions): hidden, the core reaches them by direct addresses rather than through the
// table of a position-independent build, an extra load at every access of the hot loops.
#pragma GCC visibility push(hidden)
extern CpuState Cpu;
extern MachineState Machine;
extern RunControl Run;
extern HostState HostRec;
extern MemoryState Mem;
extern VideoState Video;
#pragma GCC visibility pop

// The stored byte of register `address` (FF00-FFFF), without any side effect.
inline uint8_t& Io(uint16_t address) { return Mem.IoPage[address & 0xFF]; }

inline bool LcdOn() { return Io(kLCDC) & kLcdcOn; }

// Debug warnings, in the order of the warnings list.
enum Warning : int {
    kWarnDisabledRam = 0,
    kWarnInvalidAddress = 1,
    kWarnDmaConflict = 2,
    kWarnDmaOutsideHram = 3,
    kWarnVideoDuringRefresh = 4,
    kWarnOamBug = 5,
    kWarnHaltNoNop = 6,
    kWarnStopNoSwitch = 7,
    kWarnBankOutOfRange = 8,
    kWarnStackInRom = 9,
    kWarnGdmaOutsideVBlank = 10,
};

// Sets every record to its value at library load.
void InitStaticValues();

// Power-on state of the loaded game; does nothing unless a ROM is loaded.
void ResetMachine();

// Draws the LCD bitmap into the host window (a no-op when headless).
void PaintLcd();
// Sets LCDScaleFact (1 or 2) and the row pointers of the LCD bitmap for it.
void SetLcdScale(int factor);

}  // namespace kstx
