// ROM image loading from the cartridge header, and battery saves beside the image.
#include "cartridge.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filereplace.h"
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
    Mem.SaveTrailer.clear();
    Mem.SaveTrailer.shrink_to_fit();
    Mem.RomSize = Mem.CartRamSize = 0;
    Mem.HasBattery = Mem.HasClock = 0;
    for (uint8_t*& page : Mem.PageTable) page = nullptr;
}

// No battery save is this large; a bigger file is some other file, kept as it is.
constexpr off_t kMaxSaveBytes = off_t{16} << 20;
// The RAM is compared with the save this often, and written this long after a change
// was first seen: at most about two seconds of play are ever unsaved.
constexpr uint32_t kSaveCheckMs = 125;
constexpr uint32_t kSaveDelayMs = 2000;

// The battery save of the loaded game.
struct BatterySave {
    std::string path;
    bool enabled = false;          // false: no battery RAM, or a file that is left alone
    std::vector<uint8_t> written;  // the RAM as the file holds it
    bool changed = false;          // the save has not been current since changedAt
    uint32_t changedAt = 0;
    uint32_t lastCheck = 0;
    bool failureReported = false;  // until a write succeeds again
    bool clockTrailer = false;     // SaveTrailer is the clock's, made afresh at each write
    int64_t writtenClock = 0;      // ClockSetting() as the file holds it, with clockTrailer
};
BatterySave gSave;

// Whether the RAM, and the clock a game set, are as the file holds them.
bool SaveIsCurrent() {
    return std::equal(gSave.written.begin(), gSave.written.end(), Mem.CartRam.begin()) &&
           (!gSave.clockTrailer || ClockSetting() == gSave.writtenClock);
}

// Remembers what the file now holds.
void NoteWritten() {
    gSave.written.assign(Mem.CartRam.begin(), Mem.CartRam.begin() + Mem.CartRamSize);
    if (gSave.clockTrailer) gSave.writtenClock = ClockSetting();
}

size_t ReadFully(int fd, uint8_t* into, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = read(fd, into + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Reads the save into the cartridge RAM from its start, and what lies past the RAM
// into SaveTrailer; a short save fills only the front. Returns why the file must be
// left alone, or "" when it may be written (also when there is none yet).
std::string ReadSaveFile(const std::string& path) {
    std::string target, reason;
    if (!FollowLinks(path, target, reason)) return reason;
    // Looked at before it is opened: opening a device can have effects of its own,
    // and opening a pipe would wait for a writer.
    struct stat save {};
    if (stat(target.c_str(), &save) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "" : std::strerror(errno);
    if (!S_ISREG(save.st_mode)) return std::string("it is ") + FileKindName(save.st_mode);
    struct stat rom {};
    if (stat(Mem.RomPath.c_str(), &rom) == 0 && rom.st_dev == save.st_dev && rom.st_ino == save.st_ino)
        return "it is the ROM image itself";

    const int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    if (fstat(fd, &save) != 0 || !S_ISREG(save.st_mode)) {
        close(fd);
        return "it changed while it was opened";
    }
    const size_t fileBytes = static_cast<size_t>(save.st_size);
    const size_t ramBytes = ReadFully(fd, Mem.CartRam.data(), Mem.CartRamSize);
    if (save.st_size > kMaxSaveBytes) {
        reason = "it is larger than any battery save";
    } else if (ramBytes == Mem.CartRamSize && fileBytes > ramBytes) {
        Mem.SaveTrailer.resize(fileBytes - ramBytes);
        Mem.SaveTrailer.resize(ReadFully(fd, Mem.SaveTrailer.data(), Mem.SaveTrailer.size()));
    }
    close(fd);
    return reason;
}

bool WriteSaveFile(std::string& reason) {
    if (gSave.clockTrailer) Mem.SaveTrailer = ClockTrailer();
    FileReplacement file(gSave.path);
    const bool written = file.Write(Mem.CartRam.data(), Mem.CartRamSize) &&
                         file.Write(Mem.SaveTrailer.data(), Mem.SaveTrailer.size()) && file.Commit();
    reason = file.Error();
    return written;
}

// A failure is reported once, not at every later attempt, until a write succeeds.
void WriteBatterySave() {
    std::string reason;
    if (WriteSaveFile(reason)) {
        NoteWritten();
        gSave.changed = false;
        gSave.failureReported = false;
        return;
    }
    gSave.changedAt = CurrentHost().TickCount();  // the next attempt after another delay
    if (gSave.failureReported) return;
    gSave.failureReported = true;
    ShowError("Could not write the battery save file \"" + gSave.path + "\" (" + reason + ")");
}

void OpenBatterySave() {
    gSave = BatterySave{};
    if (!Mem.HasBattery || (Mem.CartRamSize == 0 && !Mem.HasClock)) return;
    gSave.path = SavePathFor(Mem.RomPath);
    const std::string reason = ReadSaveFile(gSave.path);
    if (!reason.empty()) {
        ShowError("The battery save file \"" + gSave.path + "\" cannot be used (" + reason +
                  "): this game will not be saved, and the file is left as it is");
        return;
    }
    // A clock cartridge keeps its clock in the bytes past the RAM. A trailer there is
    // taken over, and a save without one (an old save) starts the clock at 0. Other
    // bytes past the RAM are kept as they are, and the clock is then not saved.
    const std::vector<uint8_t>& pastRam = Mem.SaveTrailer;
    gSave.clockTrailer =
        Mem.HasClock && (pastRam.empty() || LoadClockTrailer(pastRam.data(), pastRam.size()));
    gSave.enabled = true;
    NoteWritten();
    gSave.lastCheck = CurrentHost().TickCount();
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
    // A ROM image named x.sav must not be its own save.
    return path.string() == romPath ? romPath + ".sav" : path.string();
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
    OpenBatterySave();
}

void CloseRomImage() {
    if (!Machine.RomLoaded) return;
    // A cartridge without RAM or clock has nothing to keep: writing would only empty a save.
    if (gSave.enabled) WriteBatterySave();
    gSave = BatterySave{};
    ReleaseCartridge();
}

void KeepBatterySaveCurrent(uint32_t nowMs) {
    if (!Machine.RomLoaded || !gSave.enabled || nowMs - gSave.lastCheck < kSaveCheckMs) return;
    gSave.lastCheck = nowMs;
    const bool same = SaveIsCurrent();
    if (!gSave.changed) {
        gSave.changed = !same;
        gSave.changedAt = nowMs;
    } else if (same) {
        gSave.changed = false;
    } else if (nowMs - gSave.changedAt >= kSaveDelayMs) {
        WriteBatterySave();
    }
}

}  // namespace kstx
