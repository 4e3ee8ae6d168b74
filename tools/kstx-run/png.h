// Screenshots of the LCD bitmap as PNG files, and reading PNG files back for comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kstx {

// Writes the visible LCD bitmap (160 x 144 times LCDScaleFact) as an 8-bit RGB PNG,
// through a temporary file renamed into place: a failure leaves any old file whole.
// Each 5-bit component c becomes c * 8 + c / 4, so that 31 is full brightness.
bool WriteLcdPng(const std::string& path, std::string& error);

// Reads any PNG as 8-bit RGB: w x h pixels of three bytes, top row first.
bool ReadPngRgb(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgb,
                std::string& error);

}  // namespace kstx
