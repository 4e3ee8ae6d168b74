// The whole public interface of the Kestrix emulation core library.
// Everything else in the library is internal and hidden.
#ifndef KSTX_KSTXCORE_H
#define KSTX_KSTXCORE_H

#include <stdint.h>

#if defined(KSTX_BUILDING_CORE)
#define KSTX_API __attribute__((visibility("default")))
#else
#define KSTX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Button masks for KSTX_KeyDown / KSTX_KeyUp (the joypad bits, active low in the machine).
enum {
    KSTX_BUTTON_RIGHT = 0x01,
    KSTX_BUTTON_LEFT = 0x02,
    KSTX_BUTTON_UP = 0x04,
    KSTX_BUTTON_DOWN = 0x08,
    KSTX_BUTTON_A = 0x10,
    KSTX_BUTTON_B = 0x20,
    KSTX_BUTTON_SELECT = 0x40,
    KSTX_BUTTON_START = 0x80
};

// A window handle is pointer-sized (a QWidget* on our platform); 0 runs the core headless.
KSTX_API int32_t KSTX_Init(intptr_t window);
KSTX_API void KSTX_SetWindow(intptr_t window);
KSTX_API void KSTX_Close(void);
// 1 when the image was loaded and the machine reset; 0 when it was refused (reported).
KSTX_API int32_t KSTX_LoadROM(const char* path);
KSTX_API void KSTX_CloseROM(void);
// Runs 1/32 s of emulated time, held to real time while the speed is restricted.
KSTX_API void KSTX_Run(void);
// Runs the machine to the start of its next frame (its next VBlank, or a frame's time
// while the LCD is off), drawing and painting that frame unless `shown` is 0 (for frames
// no one sees: fast-forward). Paces nothing: a front end calls it once per frame of
// real time; the sound goes to the audio stream as it is made.
KSTX_API void KSTX_RunFrame(int32_t shown);
KSTX_API void KSTX_PaintLCD(void);
KSTX_API void KSTX_Reset(void);
KSTX_API void KSTX_SetLCDUpdateFreq(int32_t framesToSkip);
KSTX_API void KSTX_SetSoundQuality(int32_t chunksPer256Clocks);
// 1 when sound plays afterwards; 0 when no audio device could be opened.
KSTX_API int32_t KSTX_EnableSound(void);
KSTX_API void KSTX_DisableSound(void);
KSTX_API void KSTX_KeyDown(int32_t buttonMask);
KSTX_API void KSTX_KeyUp(int32_t buttonMask);
KSTX_API void KSTX_SetSpeedRestrict(int32_t restrict);
KSTX_API int32_t KSTX_GetPercentSpeed(void);
KSTX_API void KSTX_EnterDebug(void);
KSTX_API int32_t KSTX_DebugWarnDlg(void);
KSTX_API void KSTX_LCDScaleFact(int32_t factor);
KSTX_API void KSTX_LCDPos(int32_t x, int32_t y);
KSTX_API void KSTX_SetMode(int32_t mode);

// State images. Save writes the whole machine to `path`, replacing a file there only
// once the new one is complete; Load takes the machine from one, and refuses (with a
// message saying why, the machine left as it was) an image of another game, a damaged
// one or one of a newer format. Both return 1 on success, 0 after a message.
KSTX_API int32_t KSTX_SaveState(const char* path);
KSTX_API int32_t KSTX_LoadState(const char* path);
// Without a message: 1 when `path` is a state image the loaded game can load; then its
// save time (seconds since 1970, UTC) and its 80 x 72 thumbnail (15-bit pixels, red in
// bits 10-14) are stored where the pointers are not null.
#define KSTX_THUMBNAIL_WIDTH 80
#define KSTX_THUMBNAIL_HEIGHT 72
KSTX_API int32_t KSTX_StateInfo(const char* path, int64_t* savedAt, uint16_t* thumbnail);
// Rewind: while enabled, each KSTX_Run (and every other KSTX_RunFrame) keeps the
// machine's state in a history of at least 20 seconds (at most 64 MiB). RewindStep goes
// back one such image, shows that picture and returns the 1/32 s it went back; 0 when
// the history is used up.
// Disabling forgets the history.
KSTX_API void KSTX_EnableRewind(int32_t enable);
KSTX_API int32_t KSTX_RewindStep(void);

#ifdef __cplusplus
}
#endif

#endif
