// The LCD controller's timing. Each line lasts 456 clocks: the OAM search 80, the
// transfer 172 and more (fine scroll, the window and sprites stall it), HBlank the
// rest; lines 144-153 are VBlank. A line is drawn as its transfer ends, with the
// registers as the transfer saw them.
#include "lcd.h"

#include "debugseam.h"
#include "host.h"
#include "machine.h"
#include "render.h"
#include "scheduler.h"

namespace kstx {

namespace {

constexpr int kOamSearchClocks = 80;
constexpr int kOamAndTransferClocks = kLineClocks - kOamSearchClocks;  // what the OAM search leaves
// Line 153 reads as line 0 after its first machine cycle.
constexpr int kLine153Clocks = 4;
// The first line after the LCD is switched on begins without an OAM search, and is a
// machine cycle shorter than the others.
constexpr int kLcdStartClocks = kOamSearchClocks - 4;
static_assert(kLcdStartClocks + kOamAndTransferClocks == kLineClocks - 4);
constexpr int kVisibleLines = 144;
constexpr int kLastLine = 153;

// Whether frames are drawn and painted: always, but while the front end runs ahead
// through frames no one will see (fast-forward).
bool gDrawFrames = true;
// VBlanks begun since the program started: a run to the next frame watches it.
uint64_t gFramesBegun = 0;

// The tail of line 153, in which LY already reads 0.
bool InLastLineTail() { return Machine.LcdMode == kModeVBlank && Machine.LY == 0; }

// The STAT line's sources: the mode's own, and the coincidence of LY and LYC.
bool StatSourcesHigh(uint8_t stat) {
    if (!LcdOn()) return false;
    if ((stat & kStatCoincidenceInt) && Machine.LY == Io(kLYC)) return true;
    switch (Machine.LcdMode) {
        case kModeHBlank:
        case kModeLcdStart: return stat & kStatHBlankInt;
        case kModeVBlank: return stat & kStatVBlankInt;
        case kModeOamSearch: return stat & kStatOamInt;
        default: return false;
    }
}

// Sets the STAT line from its sources, with `pulse` high for this moment only; a rise
// requests the LCD interrupt.
void SetStatLine(bool pulse = false) {
    const bool high = StatSourcesHigh(Io(kSTAT));
    if ((high || pulse) && !Machine.StatLine) Machine.InterruptRequest |= kIntLcdc;
    Machine.StatLine = high;
}

bool DrawsThisFrame() { return Cpu.FrameSkipCount == Machine.LCDUpdateFreq && gDrawFrames; }

// The transfer of the running line, from its start: how long it takes, and the HBlank
// that is left of the line.
int StartTransfer() {
    const int transfer = LcdOn() ? TransferClocks(Machine.LY) : kTransferBaseClocks;
    Machine.HBlankClocks = kOamAndTransferClocks - transfer;
    return transfer;
}

void EnterVBlank() {
    if (LcdOn()) Machine.InterruptRequest |= kIntVBlank;
    // The OAM search's source also rises as VBlank begins.
    SetStatLine(LcdOn() && (Io(kSTAT) & kStatOamInt));
    if (++Cpu.FrameSkipCount > Machine.LCDUpdateFreq) {
        Cpu.FrameSkipCount = 0;
        if (gDrawFrames) PaintLcd();
    }
    ++gFramesBegun;
}

}  // namespace

int LcdTransition() {
    int clocks = 0;
    switch (Machine.LcdMode) {
        case kModeLcdStart:
        case kModeOamSearch:
            Machine.LcdMode = kModeTransfer;
            clocks = StartTransfer();
            break;
        case kModeTransfer:
            if (DrawsThisFrame()) RenderScanline();
            Machine.LcdMode = kModeHBlank;
            clocks = Machine.HBlankClocks;
            break;
        case kModeHBlank:
            ++Machine.LY;
            if (Machine.LY < kVisibleLines) {
                Machine.LcdMode = kModeOamSearch;
                clocks = kOamSearchClocks;
                break;
            }
            Machine.LcdMode = kModeVBlank;
            EnterVBlank();
            return kLineClocks;
        default:  // the end of a VBlank line, or of line 153's first machine cycle
            if (Machine.LY == kLastLine) {
                Machine.LY = 0;
                clocks = kLineClocks - kLine153Clocks;
            } else if (InLastLineTail()) {
                Machine.LcdMode = kModeOamSearch;
                if (LcdOn()) Machine.LcdOnThisFrame = 1;
                clocks = kOamSearchClocks;
            } else {
                ++Machine.LY;
                clocks = Machine.LY == kLastLine ? kLine153Clocks : kLineClocks;
            }
            break;
    }
    SetStatLine();
    return clocks;
}

void SwitchLcd(bool on) {
    Machine.LY = 0;
    if (!on) {
        Machine.LcdOnThisFrame = 0;
        Machine.LcdMode = kModeHBlank;
        Machine.StatLine = 0;
        return;
    }
    Machine.LcdMode = kModeLcdStart;
    Cpu.LcdCountdown = static_cast<int16_t>(kLcdStartClocks * Machine.SpeedFactor);
    SetStatLine();
}

void RestartLcdLines() {
    Machine.LY = 0;
    Machine.LcdMode = kModeHBlank;
    SetStatLine();
}

void UpdateStatLine() { SetStatLine(); }

uint8_t LyValue() { return LcdOn() ? static_cast<uint8_t>(Machine.LY) : 0; }

uint8_t StatValue() {
    const bool on = LcdOn();
    const uint8_t coincidence = on && Io(kLYC) == Machine.LY ? kStatCoincidence : 0;
    const int mode = on ? Machine.LcdMode & kStatMode : kModeHBlank;
    return static_cast<uint8_t>((Io(kSTAT) & kStatWritable) | coincidence | mode);
}

void SetFramesDrawn(bool drawn) { gDrawFrames = drawn; }

uint64_t FramesBegun() { return gFramesBegun; }

}  // namespace kstx
