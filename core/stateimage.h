// State images: the whole running machine as one file, to be taken up again later
// exactly where it was. The format is the program's own and keeps across builds:
// every field is written on its own, at a fixed width and little-endian, never as a
// structure's memory.
//
//   header   "KSTXSTAT", format version (u32), length of the whole image (u32), the
//            game's title (16 header bytes) and global checksum (u16), the time it
//            was saved (i64 UNIX seconds), a thumbnail of the screen (u16 width,
//            u16 height, then 15-bit pixels as u16)
//   records  processor, machine, memory, cartridge RAM, bank controller and clock,
//            video, sound, screen; each a 4-letter tag, a u32 length and its fields
//   CRC-32   of every byte before it
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rewind.h"

namespace kstx {

// Raised whenever the records change: an image of another version is refused.
constexpr uint32_t kStateFormatVersion = 2;
constexpr int kThumbnailWidth = 80;
constexpr int kThumbnailHeight = 72;

// What the header of a state image tells, for the slot menu.
struct StateImageInfo {
    int64_t savedAt = 0;
    std::vector<uint16_t> thumbnail;  // kThumbnailWidth x kThumbnailHeight, 15-bit pixels
};

// The machine as it stands, with `savedAt` as its time. Needs a loaded game.
std::vector<uint8_t> WriteStateImage(int64_t savedAt);

// Why `bytes` cannot be loaded into the machine with the game now loaded, or "" when
// they can; `info` (when given) receives the header of an image that can.
std::string CheckStateImage(const uint8_t* bytes, size_t size, StateImageInfo* info = nullptr);

// Takes the machine from `bytes`: "" on success, else why not, and then the machine
// is exactly as it was. The LCD bitmap shows the picture of the image.
std::string LoadStateImage(const uint8_t* bytes, size_t size);

// The records alone, without header, thumbnail or CRC: for snapshots that never leave
// memory and are taken many times a second (rewind). Needs a loaded game. The records
// are `pieces`, in order: the machine's memories where they lie (until it next runs),
// the other fields written out into `fields`, whose memory is used again. The rows of
// the picture that have not changed since the picture's version `pictureSeen` are
// pieces marked unchanged; `pictureSeen` becomes the version now.
void ListMachineRecords(std::vector<uint8_t>& fields, std::vector<ImagePiece>& pieces, uint64_t& pictureSeen);
// Takes the machine from the records of ListMachineRecords, as LoadStateImage does.
std::string LoadMachineRecords(const uint8_t* bytes, size_t size);

// The bytes of a state image file; "" in `error` unless it cannot be read, or is
// larger than any state image.
std::vector<uint8_t> ReadStateFile(const std::string& path, std::string& error);

// CRC-32 (the one of zip and PNG).
uint32_t Crc32(const uint8_t* bytes, size_t size);

}  // namespace kstx
