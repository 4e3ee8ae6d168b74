// ROM image loading from the cartridge header, and battery saves beside the image.
#include "cartridge.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include <unistd.h>

#include "host.h"
#include "machine.h"
#include "rtc.h"

namespace kstx {

namespace {

struct CartType {
    uint8_t code;
    BankController mbcKind;
    int hasBattery;
    const char* refusal;  // null for a type that is loaded
    int hasClock = 0;
};

using enum BankController;
constexpr CartType kCartTypes[] = {
    {0x00, None, 0, nullptr}, {0x01, Mbc1, 0, nullptr}, {0x02, Mbc1, 0, nullptr},
    {0x03, Mbc1, 1, nullptr}, {0x05, Mbc2, 0, nullptr}, {0x06, Mbc2, 1, nullptr},
    {0x08, None, 0, nullptr}, {0x09, None, 1, nullptr},
    {0x0B, None, 0, "MMM01 cartridges are not supported"},
    {0x0C, None, 0, "MMM01 cartridges are not supported"},
    {0x0D, None, 0, "MMM01 cartridges are not supported"},
    {0x0F, Mbc3, 1, nullptr, 1}, {0x10, Mbc3, 1, nullptr, 1}, {0x11, Mbc3, 0, nullptr},
    {0x12, Mbc3, 0, nullptr}, {0x13, Mbc3, 1, nullptr}, {0x19, Mbc5, 0, nullptr},
    {0x1A, Mbc5, 0, nullptr}, {0x1B, Mbc5, 1, nullptr}, {0x1C, Mbc5Rumble, 0, nullptr},
    {0x1D, Mbc5Rumble, 0, nullptr}, {0x1E, Mbc5Rumble, 1, nullptr},
    {0x1F, None, 0, "Pocket Camera is not supported"},
    {0xFD, None, 0, "Bandai TAMA5 cartridges are not supported"},
    {0xFE, None, 0, "Hudson HuC cartridges are not supported"},
    {0xFF, None, 0, "Hudson HuC cartridges are not supported"},
};

void ShowError(const std::string& text) {
    CurrentHost().MessageBox(MsgOwner::None, "Error", text, MsgIcon::Error);
}

// Power-on contents of work RAM and cartridge RAM are undefined on the real
// machine; a fixed seed keeps every run of the same program reproducible.
void FillPseudoRandom(uint8_t* bytes, size_t count, std::minstd_rand& generator) {
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(generator());
}

void ReleaseCartridge() {
    Machine.RomLoaded = 0;
    Mem.RomImage.clear();
    Mem.RomImage.shrink_to_fit();
    Mem.CartRam.clear();
    Mem.CartRam.shrink_to_fit();
    Mem.RomSize = Mem.CartRamSize = 0;
    Mem.HasBattery = Mem.HasClock = 0;
    for (uint8_t*& page : Mem.PageTable) page = nullptr;
}

// A cartridge keeps a save when its battery has RAM or a clock to keep.
bool KeepsSave() { return Mem.HasBattery && (Mem.CartRamSize != 0 || Mem.HasClock); }

void ReadSaveFile() {
    // Only a plain file: opening a pipe with no writer would hold the load up for ever.
    if (std::error_code e; !std::filesystem::is_regular_file(SavePathFor(Mem.RomPath), e)) return;
    std::ifstream in(SavePathFor(Mem.RomPath), std::ios::binary);
    if (!in) return;
    if (Mem.CartRamSize != 0) in.read(reinterpret_cast<char*>(Mem.CartRam.data()), Mem.CartRamSize);
    // A clock's trailer follows the RAM; a save without one leaves the clock at 0.
    if (Mem.HasClock && in) {
        uint8_t trailer[kClockTrailerSize];
        in.read(reinterpret_cast<char*>(trailer), sizeof trailer);
        LoadClockTrailer(trailer, static_cast<size_t>(in.gcount()));
    }
}

// Written to a temporary file beside the save, flushed to disk and renamed over
// it, so a crash or a full disk leaves the previous save intact, never a torn one.
bool WriteSaveFile(const std::string& path) {
    const std::string temporary = path + ".tmp";
    // Created afresh ("x"): a file or link left by a crash is never written through.
    std::remove(temporary.c_str());
    std::FILE* out = std::fopen(temporary.c_str(), "wbx");
    if (!out) return false;
    // A clock cartridge without RAM has no RAM bytes (and no buffer) to write.
    bool written = Mem.CartRamSize == 0 ||
                   std::fwrite(Mem.CartRam.data(), 1, Mem.CartRamSize, out) == Mem.CartRamSize;
    if (Mem.HasClock) {
        const std::vector<uint8_t> trailer = ClockTrailer();
        written = std::fwrite(trailer.data(), 1, trailer.size(), out) == trailer.size() && written;
    }
    written = std::fflush(out) == 0 && written;
    written = fsync(fileno(out)) == 0 && written;
    written = std::fclose(out) == 0 && written;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

}  // namespace

int64_t RomSizeForCode(uint8_t code) {
    if (code <= 0x08) return int64_t{0x8000} << code;
    switch (code) {
        case 0x52: return 0x120000;
        case 0x53: return 0x140000;
        case 0x54: return 0x180000;
        default: return -1;
    }
}

int64_t RamSizeForCode(uint8_t code) {
    constexpr int64_t kSizes[] = {0, 0x800, 0x2000, 0x8000, 0x20000, 0x40000, 0x80000, 0x100000};
    return code < 8 ? kSizes[code] : -1;
}

std::string SavePathFor(const std::string& romPath) {
    std::filesystem::path path(romPath);
    path.replace_extension(".sav");
    return path.string();
}

void LoadRomImage(const std::string& path) {
    Mem.RomPath = path;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        ShowError("Could not open the ROM image \"" + path + "\"");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ShowError("Could not open the ROM image \"" + path + "\"");
        return;
    }

    uint8_t header[2] = {0xFF, 0xFF};
    in.seekg(0x147);
    in.read(reinterpret_cast<char*>(header), 2);
    const bool headerRead = in.gcount() == 2;
    const int64_t romSize = headerRead ? RomSizeForCode(header[1]) : -1;
    if (romSize < 0) {
        ShowError("Unsupported ROM size");
        return;
    }

    // Bytes past the end of a short file read as 0xFF, as unprogrammed flash does.
    Mem.RomImage.assign(static_cast<size_t>(romSize), 0xFF);
    Mem.RomSize = static_cast<uint32_t>(romSize);
    in.clear();
    in.seekg(0);
    in.read(reinterpret_cast<char*>(Mem.RomImage.data()), romSize);
    in.close();

    std::minstd_rand generator(0x4B535458);
    FillPseudoRandom(Mem.Wram, sizeof Mem.Wram, generator);

    const int64_t declaredRamSize = RamSizeForCode(Mem.RomImage[0x149]);
    if (declaredRamSize < 0) {
        ShowError("Unsupported RAM size");
        ReleaseCartridge();
        return;
    }

    const CartType* type = nullptr;
    for (const CartType& t : kCartTypes)
        if (t.code == header[0]) type = &t;
    if (!type || type->refusal) {
        ShowError(type ? type->refusal : "Unsupported cartridge type");
        ReleaseCartridge();
        return;
    }

    // MBC2's RAM is inside the controller: its header declares none.
    const int64_t ramSize = type->mbcKind == Mbc2 ? kMbc2RamSize : declaredRamSize;
    Mem.CartRamSize = static_cast<uint32_t>(ramSize);
    if (ramSize != 0) {
        // Padded to the 8 KiB window so a 2 KiB RAM never maps memory outside its buffer.
        Mem.CartRam.assign(static_cast<size_t>(ramSize < 0x2000 ? 0x2000 : ramSize), 0);
        FillPseudoRandom(Mem.CartRam.data(), Mem.CartRam.size(), generator);
    }

    Mem.CartType = header[0];
    Mem.MbcKind = type->mbcKind;
    Mem.HasBattery = type->hasBattery;
    Mem.HasClock = type->hasClock;
    if (Mem.HasClock) StartClock();
    Machine.RomLoaded = 1;
    ResetMachine();
    if (KeepsSave()) ReadSaveFile();
}

void CloseRomImage() {
    if (!Machine.RomLoaded) return;
    // A cartridge without RAM or clock has nothing to keep: writing would only empty a save.
    if (KeepsSave()) {
        const std::string savePath = SavePathFor(Mem.RomPath);
        if (!WriteSaveFile(savePath))
            ShowError("Could not write the battery save file \"" + savePath + "\"");
    }
    ReleaseCartridge();
}

}  // namespace kstx
