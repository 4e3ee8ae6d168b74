// The scanline renderer and the colour-correction table.
#pragma once

#include <cstdint>

namespace kstx {

// The picture the LCD shows, in pixels.
constexpr int kScreenWidth = 160;
constexpr int kScreenHeight = 144;

int ColourCurve(int a, int b, int c);
void BuildColourTable();
// Draws line LY into the LCD bitmap; does nothing for LY >= 144.
void RenderScanline();

// The clocks of line `ly`'s transfer: 172 for the plain line, and the stalls of the
// background's fine scroll, the window and each sprite on the line.
constexpr int kTransferBaseClocks = 172;
int TransferClocks(int ly);
// Fills the visible area of the LCD bitmap with LcdOffColour.
void FillLcdBlank();

// Which rows of the picture changed, for those who keep a copy of it: every change to
// the bitmap raises the picture's version, and a row remembers the version that last
// changed it. Drawing a line marks it only when its pixels differ, and compares them
// only while tracking is on (rewind keeps a history); switching it on marks every row,
// and without it every row counts as changed.
void TrackPictureRows(bool on);
uint64_t PictureVersion();
bool PictureRowChangedSince(int row, uint64_t version);  // a row of 160 pixels
// The first and the last row changed since `version` (first > last when none).
struct RowSpan {
    int first, last;
};
RowSpan PictureRowsChangedSince(uint64_t version);
// For whatever rewrites the bitmap other than the renderer: every row changed.
void MarkPictureChanged();

// The scanline loop's tile row decoder: what DecodeTileRow of tiles.h gives, written
// into `colours` (eight bytes) from two table look-ups.
void DecodeTileRowFast(uint8_t low, uint8_t high, bool flipX, uint8_t* colours);

}  // namespace kstx
