// How a host window asks for the LCD picture larger than the core's own bitmap: an
// integer dynamic property on the window. The core's bitmap stays at its 1x or 2x size
// (the renderer's work is the same at any view size); the drawing surface enlarges it by
// this whole factor, pixel for pixel, when it paints. Absent or below 1 means 1.
#pragma once

namespace kstx {

inline constexpr char kLcdZoomProperty[] = "kstxLcdZoom";
// Beyond any screen there is; bounds the surface's size whatever the window asks.
inline constexpr int kMaxLcdZoom = 64;

}  // namespace kstx
