// ROM image loading, the cartridge header and battery saves.
#pragma once

#include <cstdint>
#include <string>

namespace kstx {

// Loads and maps an image; success shows only in RomLoaded. Refusals are reported
// in an "Error" message box. A battery save that exists but cannot be read, or is no
// regular file, is reported the same way and left alone: the game runs unsaved.
void LoadRomImage(const std::string& path);
// Writes the battery save (when the cartridge has one) and releases the buffers.
void CloseRomImage();
// The ".sav" path beside a ROM image: the extension of the file name replaced
// (".sav" appended to an image that is itself named .sav).
std::string SavePathFor(const std::string& romPath);
// Called now and then with the host's millisecond tick: writes the battery save
// about two seconds after the game changed its RAM, and never while nothing changed,
// so that a crash or a power cut loses at most those seconds of play.
void KeepBatterySaveCurrent(uint32_t nowMs);

// Header tables: bytes for a size code, or -1 when the code is refused.
int64_t RomSizeForCode(uint8_t code);
int64_t RamSizeForCode(uint8_t code);

}  // namespace kstx
