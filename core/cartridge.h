// ROM image loading, the cartridge header and battery saves.
#pragma once

#include <cstdint>
#include <string>

namespace kstx {

// Loads and maps an image; success shows only in RomLoaded. Refusals are reported
// in an "Error" message box.
void LoadRomImage(const std::string& path);
// Writes the battery save (when the cartridge has one) and releases the buffers.
void CloseRomImage();
// The ".sav" path beside a ROM image: the extension of the file name replaced.
std::string SavePathFor(const std::string& romPath);

// Header tables: bytes for a size code, or -1 when the code is refused.
int64_t RomSizeForCode(uint8_t code);
int64_t RamSizeForCode(uint8_t code);

}  // namespace kstx
