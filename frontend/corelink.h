// The program drives the emulation core only through the library's exports. Every call
// goes through this thin link so the window tests can put a recorder in the core's place.
#pragma once

#include <kstx/kstxcore.h>

#include <cstdint>

namespace kstx {

class CoreLink {
public:
    virtual ~CoreLink() = default;

    virtual int32_t Init(intptr_t window) { return KSTX_Init(window); }
    virtual void SetWindow(intptr_t window) { KSTX_SetWindow(window); }
    virtual void Close() { KSTX_Close(); }
    virtual int32_t LoadROM(const char* path) { return KSTX_LoadROM(path); }
    virtual void CloseROM() { KSTX_CloseROM(); }
    virtual void Run() { KSTX_Run(); }
    virtual void PaintLCD() { KSTX_PaintLCD(); }
    virtual void Reset() { KSTX_Reset(); }
    virtual void SetLCDUpdateFreq(int32_t framesToSkip) { KSTX_SetLCDUpdateFreq(framesToSkip); }
    virtual void SetSoundQuality(int32_t chunks) { KSTX_SetSoundQuality(chunks); }
    virtual int32_t EnableSound() { return KSTX_EnableSound(); }
    virtual void DisableSound() { KSTX_DisableSound(); }
    virtual void KeyDown(int32_t buttonMask) { KSTX_KeyDown(buttonMask); }
    virtual void KeyUp(int32_t buttonMask) { KSTX_KeyUp(buttonMask); }
    virtual void SetSpeedRestrict(int32_t restrict) { KSTX_SetSpeedRestrict(restrict); }
    virtual int32_t GetPercentSpeed() { return KSTX_GetPercentSpeed(); }
    virtual void EnterDebug() { KSTX_EnterDebug(); }
    virtual int32_t DebugWarnDlg() { return KSTX_DebugWarnDlg(); }
    virtual void LCDScaleFact(int32_t factor) { KSTX_LCDScaleFact(factor); }
    virtual void LCDPos(int32_t x, int32_t y) { KSTX_LCDPos(x, y); }
    virtual void SetMode(int32_t mode) { KSTX_SetMode(mode); }
    virtual int32_t SaveState(const char* path) { return KSTX_SaveState(path); }
    virtual int32_t LoadState(const char* path) { return KSTX_LoadState(path); }
    virtual int32_t StateInfo(const char* path, int64_t* savedAt, uint16_t* thumbnail) {
        return KSTX_StateInfo(path, savedAt, thumbnail);
    }
    virtual void EnableRewind(int32_t enable) { KSTX_EnableRewind(enable); }
    virtual int32_t RewindStep() { return KSTX_RewindStep(); }
};

// The link in use: the library's exports unless a test installed another.
CoreLink& Core();
// Installs `link` (not owned); nullptr goes back to the library.
void SetCoreLink(CoreLink* link);

}  // namespace kstx
