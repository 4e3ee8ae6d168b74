// The 26 exported functions through which the front end drives the core.
#include "kstx/kstxcore.h"

#include <algorithm>
#include <string>

#include "cartridge.h"
#include "debugseam.h"
#include "frameloop.h"
#include "host.h"
#include "lcd.h"
#include "machine.h"
#include "memory.h"
#include "render.h"
#include "rewind.h"
#include "scheduler.h"
#include "sound.h"
#include "stateimage.h"
#include "filereplace.h"

using namespace kstx;

namespace kstx {

void PaintLcd() {
    // The lines drawn anew since the last paint: the host need not compare the others.
    static uint64_t paintedVersion = 0;
    const RowSpan changed = PictureRowsChangedSince(paintedVersion);
    paintedVersion = PictureVersion();
    const int f = Machine.LCDScaleFact;
    CurrentHost().PaintBitmap(HostRec.LcdBitmap, kScreenWidth * f, kScreenHeight * f, kScreenWidth * f,
                              HostRec.LcdPosX, HostRec.LcdPosY, changed.first * f, changed.last * f + f - 1);
}

namespace {

// Redraws the picture already in the bitmap at the new scale, so that a view switch
// while no frames are drawn (the machine stopped) shows the same screen rather than
// its rows at the wrong stride.
void RescaleLcdPicture(int from, int to) {
    MarkPictureChanged();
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

// After a state image was taken up (a load or a rewind step): the picture of the image
// is shown at once, and a machine stopped in the debugger stays stopped and shows the
// new state. Run to cursor and step over belonged to the run that was left.
void ShowLoadedState() {
    Run.RunToCursorActive = 0;
    Run.StepOverActive = 0;
    PaintLcd();
    if (!Run.Debugging) return;
    Run.DebugCursor = Cpu.PC;
    Run.CodeListStale = 1;
    CurrentHost().RefreshDebugger();
}

void ShowError(const std::string& text) {
    CurrentHost().MessageBox(MsgOwner::None, "Error", text, MsgIcon::Error);
}

bool gRewindEnabled = false;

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
    CloseSound();
    CurrentHost().ReleaseWindow();
    CloseRomImage();
}

int32_t KSTX_LoadROM(const char* path) {
    if (!HostRec.Initialised || !path) return 0;
    CloseRomImage();
    Rewind().Clear();
    LoadRomImage(path);
    ResetMachine();
    if (Machine.RomLoaded) DebuggerGameLoaded(Mem.RomPath);
    ShowPowerOn();
    return Machine.RomLoaded;
}

void KSTX_CloseROM(void) {
    if (!HostRec.Initialised) return;
    CloseRomImage();
    Rewind().Clear();
    FillLcdBlank();
    PaintLcd();
}

namespace {

// The machine as a call of `runs` runs leaves it, for rewind: the picture shown then
// with it.
void KeepForRewind(int runs) {
    if (gRewindEnabled && Machine.RomLoaded && Run.Running) {
        // Kept from capture to capture, so that no capture allocates them again.
        static std::vector<uint8_t> fields;
        static std::vector<ImagePiece> pieces;
        // The picture's rows the history already holds are not compared again.
        static uint64_t pictureSeen = 0;
        ListMachineRecords(fields, pieces, pictureSeen);
        Rewind().Capture(pieces, runs);
    }
}

}  // namespace

void KSTX_Run(void) {
    if (!HostRec.Initialised) return;
    RunFrameSlice();
    KeepForRewind(1);
}

void KSTX_RunFrame(int32_t shown) {
    if (!HostRec.Initialised) return;
    RunFrame(shown != 0);
    // A history image every other frame: about a run of 1/32 s apart, as KSTX_Run keeps.
    static bool second = false;
    second = !second;
    if (!second) KeepForRewind(1);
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

int32_t KSTX_SaveState(const char* path) {
    if (!HostRec.Initialised || !path) return 0;
    if (!Machine.RomLoaded) {
        ShowError("There is no game to save the state of");
        return 0;
    }
    const std::vector<uint8_t> image = WriteStateImage(CurrentHost().UnixTime());
    FileReplacement file(path);
    if (file.Write(image.data(), image.size()) && file.Commit()) return 1;
    ShowError("Could not write the state image \"" + std::string(path) + "\" (" + file.Error() +
              "); a file already there is left as it was");
    return 0;
}

int32_t KSTX_LoadState(const char* path) {
    if (!HostRec.Initialised || !path) return 0;
    std::string why;
    const std::vector<uint8_t> image = ReadStateFile(path, why);
    if (why.empty()) why = LoadStateImage(image.data(), image.size());
    if (!why.empty()) {
        ShowError("The state image \"" + std::string(path) + "\" cannot be loaded: " + why +
                  ". The game goes on as it was.");
        return 0;
    }
    ShowLoadedState();
    return 1;
}

int32_t KSTX_StateInfo(const char* path, int64_t* savedAt, uint16_t* thumbnail) {
    if (!HostRec.Initialised || !path) return 0;
    std::string why;
    const std::vector<uint8_t> image = ReadStateFile(path, why);
    StateImageInfo info;
    if (!why.empty() || !CheckStateImage(image.data(), image.size(), &info).empty()) return 0;
    if (savedAt) *savedAt = info.savedAt;
    if (thumbnail) std::copy(info.thumbnail.begin(), info.thumbnail.end(), thumbnail);
    return 1;
}

void KSTX_EnableRewind(int32_t enable) {
    if (!HostRec.Initialised) return;
    gRewindEnabled = enable != 0;
    TrackPictureRows(gRewindEnabled);
    if (!gRewindEnabled) Rewind().Clear();
}

int32_t KSTX_RewindStep(void) {
    if (!HostRec.Initialised || !gRewindEnabled || !Machine.RomLoaded) return 0;
    std::vector<uint8_t> image;
    const int runs = Rewind().StepBack(image);
    if (runs == 0 || !LoadMachineRecords(image.data(), image.size()).empty()) return 0;
    ShowLoadedState();
    return runs;
}

}  // extern "C"
