// The 21 exported functions through which the front end drives the core.
#include "kstx/kstxcore.h"

#include <algorithm>
#include <string>

#include "cartridge.h"
#include "debugseam.h"
#include "frameloop.h"
#include "host.h"
#include "machine.h"
#include "memory.h"
#include "render.h"
#include "sound.h"

using namespace kstx;

namespace kstx {

void PaintLcd() {
    const int f = Machine.LCDScaleFact;
    CurrentHost().PaintBitmap(HostRec.LcdBitmap, 160 * f, 144 * f, 160 * f, HostRec.LcdPosX,
                              HostRec.LcdPosY);
}

namespace {

// Redraws the picture already in the bitmap at the new scale, so that a view switch
// while no frames are drawn (the machine stopped) shows the same screen rather than
// its rows at the wrong stride.
void RescaleLcdPicture(int from, int to) {
    uint16_t* const bitmap = HostRec.LcdBitmap;
    if (from == 1 && to == 2) {
        // Last pixel first: in place, each 2x2 block lands at or after its source.
        for (int y = kLcdMaxHeight / 2 - 1; y >= 0; --y)
            for (int x = kLcdMaxWidth / 2 - 1; x >= 0; --x) {
                const uint16_t pixel = bitmap[y * kLcdMaxWidth / 2 + x];
                uint16_t* block = bitmap + 2 * y * kLcdMaxWidth + 2 * x;
                block[0] = block[1] = block[kLcdMaxWidth] = block[kLcdMaxWidth + 1] = pixel;
            }
    } else if (from == 2 && to == 1) {
        for (int y = 0; y < kLcdMaxHeight / 2; ++y)
            for (int x = 0; x < kLcdMaxWidth / 2; ++x)
                bitmap[y * kLcdMaxWidth / 2 + x] = bitmap[2 * y * kLcdMaxWidth + 2 * x];
    }
}

// After a load or a reset, failed or not: a run to the cursor belonged to the old run,
// and the screen is blank as at power-on. A machine stopped in the debugger stays
// stopped, and the debugger shows the new state.
void ShowPowerOn() {
    Run.RunToCursorActive = 0;
    FillLcdBlank();
    // A running game paints its next frame soon enough; a stopped machine, or one without
    // a game, paints none.
    if (Machine.RomLoaded && !Run.Debugging) return;
    PaintLcd();
    if (!Run.Debugging) return;
    Run.DebugCursor = Cpu.PC;
    Run.CodeListStale = 1;
    CurrentHost().RefreshDebugger();
}

}  // namespace

// Rows are packed at the current width, so the bitmap is contiguous at either scale.
void SetLcdScale(int factor) {
    RescaleLcdPicture(Machine.LCDScaleFact, factor);
    Machine.LCDScaleFact = factor;
    for (int row = 0; row < kLcdMaxHeight; ++row)
        HostRec.RowPointers[row] = HostRec.LcdBitmap + row * 160 * factor;
}

}  // namespace kstx

extern "C" {

int32_t KSTX_Init(intptr_t window) {
    HostRec.HostWindow = window;
    // A window needs the platform's host, unless a test installed its own.
    if (HostFactory factory = CurrentHostFactory(); factory && window != 0 && !InstalledHost())
        SetHost(factory());
    Host& host = CurrentHost();
    SetLcdScale(Machine.LCDScaleFact);
    BuildColourTable();
    FillLcdBlank();
    HostRec.ThrottlePeriod = static_cast<uint32_t>(host.CounterFrequency()) >> 5;
    host.BindWindow(window);
    for (int32_t& enabled : HostRec.WarningEnabled) enabled = 0;
    HostRec.AnyWarningEnabled = 0;
    host.CreateDebuggerWindows();
    OpenSound();
    HostRec.Initialised = 1;
    return 1;
}

void KSTX_SetWindow(intptr_t window) {
    if (!HostRec.Initialised) return;
    HostRec.HostWindow = window;
    CurrentHost().BindWindow(window);
}

void KSTX_Close(void) {
    if (!HostRec.Initialised) return;
    CloseSound(true);
    CurrentHost().ReleaseWindow();
    CloseRomImage();
}

int32_t KSTX_LoadROM(const char* path) {
    if (!HostRec.Initialised || !path) return 0;
    CloseRomImage();
    LoadRomImage(path);
    ResetMachine();
    if (Machine.RomLoaded) DebuggerGameLoaded(Mem.RomPath);
    ShowPowerOn();
    return Machine.RomLoaded;
}

void KSTX_CloseROM(void) {
    if (!HostRec.Initialised) return;
    CloseRomImage();
    FillLcdBlank();
    PaintLcd();
}

void KSTX_Run(void) {
    if (!HostRec.Initialised) return;
    RunFrameSlice();
}

void KSTX_PaintLCD(void) {
    if (!HostRec.Initialised) return;
    PaintLcd();
}

void KSTX_Reset(void) {
    if (!HostRec.Initialised) return;
    ResetMachine();
    ShowPowerOn();
}

void KSTX_SetLCDUpdateFreq(int32_t framesToSkip) {
    if (!HostRec.Initialised) return;
    // The frame counter is 16-bit: a negative count, or one it can never pass, would
    // never draw a frame again.
    Machine.LCDUpdateFreq = std::clamp(framesToSkip, 0, 32766);
}

void KSTX_SetSoundQuality(int32_t chunksPer256Clocks) {
    if (!HostRec.Initialised) return;
    // The chunks of a block only add up to 4096 clocks for divisors of 256.
    if (chunksPer256Clocks < 1 || chunksPer256Clocks > 256 || 256 % chunksPer256Clocks != 0) return;
    Machine.SoundQuality = chunksPer256Clocks;
}

int32_t KSTX_EnableSound(void) {
    if (!HostRec.Initialised) return 0;
    OpenSound();
    return Machine.SoundEnabled;
}

void KSTX_DisableSound(void) {
    if (!HostRec.Initialised) return;
    CloseSound();
}

void KSTX_KeyDown(int32_t buttonMask) {
    if (!HostRec.Initialised) return;
    Machine.JoypadState &= ~(buttonMask & 0xFF);
    Machine.InterruptRequest |= kIntButton;
}

void KSTX_KeyUp(int32_t buttonMask) {
    if (!HostRec.Initialised) return;
    Machine.JoypadState |= buttonMask & 0xFF;
    Machine.InterruptRequest |= kIntButton;
}

void KSTX_SetSpeedRestrict(int32_t restrict) {
    if (!HostRec.Initialised) return;
    Machine.SpeedRestrict = restrict;
}

int32_t KSTX_GetPercentSpeed(void) { return HostRec.Initialised ? HostRec.PercentSpeed : 0; }

void KSTX_EnterDebug(void) {
    if (!HostRec.Initialised) return;
    EnterDebugger();
}

int32_t KSTX_DebugWarnDlg(void) {
    if (!HostRec.Initialised) return HostRec.AnyWarningEnabled;
    const int32_t wasRunning = Run.Running;
    Run.Running = 0;
    int32_t checks[kWarningCount] = {};
    if (CurrentHost().RunWarningDialog(checks)) ApplyWarningChecks(checks);
    Run.Running = wasRunning;
    return HostRec.AnyWarningEnabled;
}

void KSTX_LCDScaleFact(int32_t factor) {
    if (!HostRec.Initialised) return;
    // The row table and bitmap hold at most twice the LCD size.
    if (factor != 1 && factor != 2) return;
    SetLcdScale(factor);
}

void KSTX_LCDPos(int32_t x, int32_t y) {
    if (!HostRec.Initialised) return;
    HostRec.LcdPosX = x;
    HostRec.LcdPosY = y;
}

void KSTX_SetMode(int32_t mode) {
    if (!HostRec.Initialised) return;
    SetAccessMode(mode);
}

}  // extern "C"
