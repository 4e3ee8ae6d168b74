// The scanline renderer and the colour-correction table.
#pragma once

#include <cstdint>

namespace kstx {

int ColourCurve(int a, int b, int c);
void BuildColourTable();
// Draws line LY into the LCD bitmap; does nothing for LY >= 144.
void RenderScanline();
// Fills the visible area of the LCD bitmap with LcdOffColour.
void FillLcdBlank();

// The scanline loop's tile row decoder: what DecodeTileRow of tiles.h gives, written
// into `colours` (eight bytes) from two table look-ups.
void DecodeTileRowFast(uint8_t low, uint8_t high, bool flipX, uint8_t* colours);

}  // namespace kstx
