// The LCD controller's timing: its modes line by line, the STAT interrupt line, the
// LCD switched on and off, and the frames drawn.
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

// Whether the frames from here on are drawn and painted: they are but while the front
// end runs through frames no one will see (fast-forward, rewind).
void SetFramesDrawn(bool drawn);
// VBlanks begun since the program started.
uint64_t FramesBegun();

}  // namespace kstx
