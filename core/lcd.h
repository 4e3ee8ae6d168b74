// The LCD controller's timing: its modes line by line, the STAT interrupt line, the
// LCD switched on and off, and the frames a host never shows.
#pragma once

#include <cstdint>

namespace kstx {

// Clocks of a line and of a frame at normal speed (twice as many processor clocks at
// double speed).
constexpr int kLineClocks = 456;
constexpr int kFrameClocks = 154 * kLineClocks;

// Performs the transition out of the current LCD mode; returns the clocks of the mode
// entered, at normal speed.
int LcdTransition();

// LCDC bit 7 changed: switched off, the LCD stands at line 0 in mode 0; switched on,
// it starts line 0 without an OAM search.
void SwitchLcd(bool on);
// LY written: the line count starts again from 0.
void RestartLcdLines();
// Raises the LCD interrupt if the STAT line rose since it was last looked at: after a
// write of STAT or LYC.
void UpdateStatLine();

// LY and STAT as the processor reads them.
uint8_t LyValue();
uint8_t StatValue();

// For a KSTX_Run call with `clocks` (normal speed) still to run, on a host that shows
// only the last frame of a call: the frames that end before the last VBlank the call
// certainly reaches are neither drawn nor painted, nor is the frame the call leaves
// unfinished when the next call, of at least `nextClocks`, will end another after it.
// The frames shown are those a host painted with every frame would show last, but for
// line 0 of a frame the LCD restarted (no frame draws it, so the last frame drawn shows
// there). The bitmap between calls holds the last frame shown, or the lines drawn so
// far of the next one over it. Not while debugging, or with a frame-skip setting. A
// program that switches the LCD on mid-frame can push a VBlank out of its call: that
// call then paints nothing, and lines left undrawn hold an older frame until they are
// drawn again.
void HideFramesNoOneSees(int clocks, int nextClocks);
// Draws and paints every frame again, from the line the LCD is on: when the debugger
// steps, when the machine is reset or loaded, and when a program switches the LCD off
// or on or writes LY, after which frames no longer end as planned.
void ShowEveryFrame();

}  // namespace kstx
