// The state image format: one list of the saved fields per record, walked by a writer
// to make an image and by a reader to check one and then take the machine from it.
#include "stateimage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <type_traits>

#include "filereplace.h"
#include "machine.h"
#include "render.h"
#include "sound.h"
#include "soundstate.h"

namespace kstx {

// The records as the image knows them. A field added to one of them changes its size
// and stops the build here: write the new field in the image below (or say there why
// it is not saved), raise kStateFormatVersion when old images no longer fit, then
// set the new size. RunControl is the debugger's and none of it is saved.
static_assert(sizeof(CpuState) == 72, "a field was added to CpuState: write it in the state image");
static_assert(sizeof(MachineState) == 104, "a field was added to MachineState: write it in the state image");
static_assert(sizeof(HostState) == 186728, "a field was added to HostState: write it in the state image");
static_assert(sizeof(MemoryState) == 49912, "a field was added to MemoryState: write it in the state image");
static_assert(sizeof(CartClock) == 32, "a field was added to CartClock: write it in the state image");
static_assert(sizeof(VideoState) == 65804, "a field was added to VideoState: write it in the state image");
static_assert(sizeof(SoundState) == 164, "a field was added to SoundState: write it in the state image");

namespace {

constexpr char kMagic[8] = {'K', 'S', 'T', 'X', 'S', 'T', 'A', 'T'};
constexpr size_t kTitleOffset = 0x134;
constexpr size_t kTitleBytes = 16;
constexpr size_t kGlobalChecksumOffset = 0x14E;
constexpr size_t kThumbnailPixels = kThumbnailWidth * kThumbnailHeight;
// magic, version, length, title, checksum, time, thumbnail size, thumbnail
constexpr size_t kHeaderBytes = 8 + 4 + 4 + kTitleBytes + 2 + 8 + 2 + 2 + 2 * kThumbnailPixels;
constexpr size_t kCrcBytes = 4;
// Far beyond any image: the largest cartridge RAM and every record come to about 1.3 MiB.
constexpr size_t kMaxImageBytes = size_t{4} << 20;

// The values a field may hold: where a later access would index memory with it, or
// divide by it, a value from outside the range would be unsafe.
struct Limit {
    int64_t low = std::numeric_limits<int64_t>::min();
    int64_t high = std::numeric_limits<int64_t>::max();
};
constexpr Limit kFlag{0, 1};

uint64_t ReadLittleEndian(const uint8_t* bytes, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes[i]} << (8 * i);
    return value;
}

// A memory the writer leaves where it lies, to be read from there: it comes after the
// first `at` bytes written out.
struct PlacedBytes {
    size_t at;
    const uint8_t* bytes;
    size_t size;
};

class ImageWriter {
public:
    // Writes after what `buffer` holds, into its memory. With `placed`, the machine's
    // memories are only noted there, not copied.
    explicit ImageWriter(std::vector<uint8_t> buffer = {}, std::vector<PlacedBytes>* placed = nullptr)
        : out(std::move(buffer)), placed_(placed) {}

    template <class T>
    T operator()(T& value, Limit = {}) {
        static_assert(std::is_integral_v<T>);
        Put(static_cast<uint64_t>(value), sizeof(T));
        return value;
    }
    template <class T, size_t N>
    void operator()(T (&values)[N], Limit limit = {}) {
        for (T& value : values) (*this)(value, limit);
    }
    void Bytes(uint8_t* bytes, size_t size) { out.insert(out.end(), bytes, bytes + size); }
    // One of the machine's memories, which stays where it is while the image is used.
    void Memory(uint8_t* bytes, size_t size) {
        if (!placed_) return Bytes(bytes, size);
        placed_->push_back({out.size(), bytes, size});
        placedBytes_ += size;
    }
    void Put(uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void Require(bool, const char*) {}

    template <class Fields>
    void Record(const char (&tag)[5], Fields fields) {
        out.insert(out.end(), tag, tag + 4);
        const size_t lengthAt = out.size();
        Put(0, 4);
        const size_t start = Written();
        fields();
        const uint64_t length = Written() - start;
        for (size_t i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
    }

    std::vector<uint8_t> out;

private:
    size_t Written() const { return out.size() + placedBytes_; }

    std::vector<PlacedBytes>* placed_;
    size_t placedBytes_ = 0;
};

// Reads the fields in the writer's order. Checking (apply false) leaves every record
// alone; applying stores each field. Once a check fails, nothing more is read.
class ImageReader {
public:
    ImageReader(const uint8_t* bytes, size_t size, bool apply) : at_(bytes), end_(bytes + size), apply_(apply) {}

    template <class T>
    T operator()(T& field, Limit limit = {}) {
        static_assert(std::is_integral_v<T>);
        if (!Take(sizeof(T))) return field;
        const auto value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(ReadLittleEndian(at_ - sizeof(T), sizeof(T))));
        if (static_cast<int64_t>(value) < limit.low || static_cast<int64_t>(value) > limit.high) {
            Fail("a value in its " + name_ + " record is out of range");
            return field;
        }
        if (apply_) field = value;
        return value;
    }
    template <class T, size_t N>
    void operator()(T (&values)[N], Limit limit = {}) {
        for (T& value : values) (*this)(value, limit);
    }
    void Memory(uint8_t* bytes, size_t size) { Bytes(bytes, size); }
    void Bytes(uint8_t* bytes, size_t size) {
        if (!Take(size)) return;
        // A cartridge without RAM has no buffer: its pointer may be null.
        if (apply_ && size != 0) std::memcpy(bytes, at_ - size, size);
    }
    void Require(bool condition, const char* what) {
        if (!condition && error.empty()) error = std::string(what) + " in its " + name_ + " record";
    }

    template <class Fields>
    void Record(const char (&tag)[5], Fields fields) {
        if (!error.empty()) return;
        name_ = tag;
        name_.erase(name_.find_last_not_of(' ') + 1);
        if (end_ - at_ < 8 || std::memcmp(at_, tag, 4) != 0) return Fail("its " + name_ + " record is missing");
        const uint64_t length = ReadLittleEndian(at_ + 4, 4);
        at_ += 8;
        const uint8_t* const start = at_;
        fields();
        if (error.empty() && static_cast<uint64_t>(at_ - start) != length)
            Fail("its " + name_ + " record does not have the length of this game's");
    }

    bool AtEnd() const { return at_ == end_; }
    bool Applying() const { return apply_; }

    std::string error;

private:
    bool Take(size_t size) {
        if (!error.empty()) return false;
        if (static_cast<size_t>(end_ - at_) < size) {
            Fail("its " + name_ + " record is cut short");
            return false;
        }
        at_ += size;
        return true;
    }
    void Fail(const std::string& why) {
        if (error.empty()) error = why;
    }

    const uint8_t* at_;
    const uint8_t* end_;
    bool apply_;
    std::string name_;  // of the record being read, for messages
};

// --- the records -------------------------------------------------------------------

// Every field but the bookkeeping of slices and countdowns, which each slice and run
// works out afresh and which has nothing pending between runs.
template <class Io>
void CpuFields(Io& io) {
    io(Cpu.Clock);
    io(Cpu.TimaReloadClock);
    io(Cpu.Flags);
    io(Cpu.A);
    io(Cpu.BC);
    io(Cpu.DE);
    io(Cpu.HL);
    io(Cpu.SP);
    io(Cpu.PC);
    io(Cpu.Operand);
    io(Cpu.NFlag, kFlag);
    io(Cpu.IME, kFlag);
    io(Cpu.EiDelay, kFlag);
    io(Cpu.ClocksLeft);
    io(Cpu.DivOffset);
    io(Cpu.TimerCountdown, {0, 1024});
    io(Cpu.TimaReloadPending, kFlag);
    io(Cpu.LcdCountdown, {1, 2 * 456});
    io(Cpu.FrameSkipCount);
    io(Cpu.InstrPC);
    io(Cpu.Halted);
    io(Cpu.SliceBudget);
}

// Not saved, being settings of the program or the host rather than the machine's:
// RomLoaded, JoypadState (the buttons held now stay held), LCDUpdateFreq,
// LCDScaleFact, SoundEnabled, SoundQuality, PendingWarning, SpeedRestrict and the
// access hooks. Of HostState only the clock carry between blocks and the screen
// (its own record) are machine.
template <class Io>
void MachineFields(Io& io) {
    io(Machine.SpeedFactor, {1, 2});
    io(Machine.TimerPeriod, {0, 1024});
    io(Machine.InterruptRequest, {0, 0xFF});
    io(Machine.LcdMode, {0, kModeLcdStart});
    io(Machine.LY, {0, 153});
    io(Machine.ColorPalettesUsed, kFlag);
    io(Machine.DmaCountdown, {0, 0xFFFF});
    io(Machine.StallCountdown, {0, 0xFFFF});
    io(Machine.SerialCountdown, {0, 0xFFFFFF});
    io(Machine.SoundRegsChanged, kFlag);
    io(Machine.LcdOnThisFrame, kFlag);
    io(Machine.HBlankClocks, {0, 456});
    io(Machine.StatLine, kFlag);
    io(HostRec.ClockCarry, {-0x4000, 0x4000});
}

// HighRam is not saved: between runs it always points at the I/O page's top.
template <class Io>
void MemoryFields(Io& io) {
    io.Memory(Mem.Vram, sizeof Mem.Vram);
    io.Memory(Mem.Wram, sizeof Mem.Wram);
    io.Bytes(Mem.Oam, sizeof Mem.Oam);
    // Register by register: the work RAM bank indexes memory.
    for (int i = 0; i < 256; ++i)
        io(Mem.IoPage[i], i == (kSVBK & 0xFF) ? Limit{0, 7} : Limit{});
}

// The cartridge RAM, padded as the machine keeps it; its size must be this game's.
template <class Io>
void CartRamFields(Io& io) {
    const int64_t size = static_cast<int64_t>(Mem.CartRam.size());
    uint32_t stored = static_cast<uint32_t>(size);
    io(stored, {size, size});
    io.Memory(Mem.CartRam.data(), Mem.CartRam.size());
}

// Where each 4 KiB page of the address space reads from, as a region and an offset.
enum class PageRegion : uint8_t { None, Rom, CartRam, Vram, Wram };

struct RegionSpan {
    uint8_t* base;
    size_t size;
};

RegionSpan SpanOf(PageRegion region) {
    switch (region) {
        case PageRegion::Rom: return {Mem.RomImage.data(), Mem.RomImage.size()};
        case PageRegion::CartRam: return {Mem.CartRam.data(), Mem.CartRam.size()};
        case PageRegion::Vram: return {Mem.Vram, sizeof Mem.Vram};
        case PageRegion::Wram: return {Mem.Wram, sizeof Mem.Wram};
        case PageRegion::None: break;
    }
    return {nullptr, 0};
}

void PageTableFields(ImageWriter& io) {
    for (uint8_t* page : Mem.PageTable) {
        PageRegion region = PageRegion::None;
        uint32_t offset = 0;
        for (PageRegion r : {PageRegion::Rom, PageRegion::CartRam, PageRegion::Vram, PageRegion::Wram}) {
            const RegionSpan span = SpanOf(r);
            if (page && span.base && page >= span.base && page < span.base + span.size) {
                region = r;
                offset = static_cast<uint32_t>(page - span.base);
            }
        }
        io.Put(static_cast<uint8_t>(region), 1);
        io.Put(offset, 4);
    }
}

void PageTableFields(ImageReader& io) {
    for (uint8_t*& page : Mem.PageTable) {
        // While checking, the fields are not stored: the values come from the reads.
        uint8_t regionField = 0;
        uint32_t offsetField = 0;
        const uint8_t region = io(regionField, {0, static_cast<int64_t>(PageRegion::Wram)});
        const uint32_t offset = io(offsetField);
        const RegionSpan span = SpanOf(static_cast<PageRegion>(region));
        const bool none = region == static_cast<uint8_t>(PageRegion::None);
        io.Require(none ? offset == 0 : span.size >= 0x1000 && offset <= span.size - 0x1000,
                   "a page lies outside its memory");
        if (io.Applying() && io.error.empty()) page = none ? nullptr : span.base + offset;
    }
}

// The bank controller's registers and the clock. The controller's kind, the battery
// and the sizes come with the game.
template <class Io>
void ControllerFields(Io& io) {
    const int64_t romBanks = static_cast<int64_t>(Mem.RomSize / 0x4000);
    const int64_t ramBanks = Mem.CartRamSize / 0x2000 ? Mem.CartRamSize / 0x2000 : 1;
    io(Mem.RomBank, {0, romBanks - 1});
    io(Mem.RamBank, {0, ramBanks - 1});
    io(Mem.BankMode, kFlag);
    io(Mem.BankLow, {0, 0xFFFF});
    io(Mem.BankHigh, {0, 0xFFFF});
    const int32_t clockRegister = io(Mem.ClockRegister, {0, kClockDayHigh});
    io.Require(clockRegister == 0 || clockRegister >= kClockSeconds,
               "a clock register is chosen that does not exist");
    io(Mem.RamEnabled, kFlag);
    io(Mem.VramBank, kFlag);
    io(Mem.DmaSourceRegion, {0, 2});
    io(Mem.Clock.Counters);
    io(Mem.Clock.Latched);
    io(Mem.Clock.SyncTime);
    io(Mem.Clock.LatchArmed, kFlag);
    PageTableFields(io);
}

// Not saved: ColourTable and LcdOffColour, which the program builds from its settings.
template <class Io>
void VideoFields(Io& io) {
    // The raw words keep bit 15 as the game wrote it; the shown colours are 15-bit.
    io(Video.BgPalRaw);
    io(Video.ObjPalRaw);
    io(Video.BgPalDisplay, {0, 0x7FFF});
    io(Video.ObjPalDisplay, {0, 0x7FFF});
    io(Video.WindowStartY);
    io(Video.WindowLine, {0, 255});
}

template <class Io>
void SoundFields(Io& io) {
    io(Sound.ChOn, kFlag);
    io(Sound.ChFreq, {0, 2047});
    io(Sound.ChVolume, {0, 15});
    io(Sound.ChLength, {0, 256});
    io(Sound.ChTimer, {0, kUnitsPerSecond});
    io(Sound.ChIndex, {0, 31});
    io(Sound.ChLevel, {0, 15});
    io(Sound.EnvStep, {0, 0xFF});
    io(Sound.SweepStep, {0, 0xFF});
    io(Sound.SweepFreq, {0, 0xFFFF});
    io(Sound.SweepOn, kFlag);
    io(Sound.SweepNegated, kFlag);
    io(Sound.FrameStep, {0, 7});
    io(Sound.NoisePeriod, {0, kUnitsPerSecond});
    io(Sound.NoiseLfsr, {0, 0x7FFF});
    io(Sound.MonochromeUnit, kFlag);
    io(Sound.LengthClock, {0, 0x7FFF});
}

// The picture at 1x; at 2x the bitmap holds each pixel four times.
uint16_t ScreenPixel(int x, int y) {
    const int f = Machine.LCDScaleFact;
    return HostRec.LcdBitmap[(y * f) * (kScreenWidth * f) + x * f];
}

void ScreenFields(ImageWriter& io) {
    // Rewind takes this 32 times a second. At scale 1 on a little-endian host the
    // bitmap's words are the record's bytes already, read where they lie; else a row at
    // a time.
    if (Machine.LCDScaleFact == 1 && std::endian::native == std::endian::little) {
        io.Memory(reinterpret_cast<uint8_t*>(HostRec.LcdBitmap), kScreenWidth * kScreenHeight * 2);
        return;
    }
    uint8_t row[kScreenWidth * 2];
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            const uint16_t pixel = ScreenPixel(x, y);
            row[2 * x] = static_cast<uint8_t>(pixel);
            row[2 * x + 1] = static_cast<uint8_t>(pixel >> 8);
        }
        io.Bytes(row, sizeof row);
    }
}

void ScreenFields(ImageReader& io) {
    static uint16_t picture[kScreenHeight * kScreenWidth];
    for (uint16_t& pixel : picture) io(pixel, {0, 0x7FFF});
    if (!io.Applying() || !io.error.empty()) return;
    MarkPictureChanged();
    const int f = Machine.LCDScaleFact;
    for (int y = 0; y < kScreenHeight * f; ++y)
        for (int x = 0; x < kScreenWidth * f; ++x)
            HostRec.LcdBitmap[y * kScreenWidth * f + x] = picture[(y / f) * kScreenWidth + x / f];
}

template <class Io>
void Records(Io& io) {
    io.Record("CPU ", [&] { CpuFields(io); });
    io.Record("MACH", [&] { MachineFields(io); });
    io.Record("MEM ", [&] { MemoryFields(io); });
    io.Record("CRAM", [&] { CartRamFields(io); });
    io.Record("MBC ", [&] { ControllerFields(io); });
    io.Record("VID ", [&] { VideoFields(io); });
    io.Record("SND ", [&] { SoundFields(io); });
    io.Record("SCRN", [&] { ScreenFields(io); });
}

// --- the header --------------------------------------------------------------------

uint16_t GlobalChecksum() {
    return static_cast<uint16_t>(Mem.RomImage[kGlobalChecksumOffset] << 8 | Mem.RomImage[kGlobalChecksumOffset + 1]);
}

std::string TitleText(const uint8_t* title) {
    std::string text;
    for (size_t i = 0; i < kTitleBytes && title[i] != 0; ++i)
        text.push_back(title[i] >= 0x20 && title[i] < 0x7F ? static_cast<char>(title[i]) : '?');
    return text;
}

// The average of each 2 x 2 block of the screen, channel by channel.
uint16_t ThumbnailPixel(int x, int y) {
    int red = 0, green = 0, blue = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const uint16_t p = ScreenPixel(2 * x + dx, 2 * y + dy);
            red += p >> 10 & 0x1F;
            green += p >> 5 & 0x1F;
            blue += p & 0x1F;
        }
    return static_cast<uint16_t>((red / 4) << 10 | (green / 4) << 5 | blue / 4);
}

std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Everything up to the records: "" when the header and the CRC are sound and the image
// is of the loaded game.
std::string CheckHeader(const uint8_t* bytes, size_t size) {
    if (!Machine.RomLoaded) return "no game is loaded";
    if (size < sizeof kMagic || std::memcmp(bytes, kMagic, sizeof kMagic) != 0)
        return "it is not a state image";
    if (size < 16) return "it is cut short";
    const uint64_t version = ReadLittleEndian(bytes + 8, 4);
    if (version > kStateFormatVersion)
        return "it was written in a newer format (version " + std::to_string(version) +
               ") than this program reads (up to version " + std::to_string(kStateFormatVersion) + ")";
    if (version == 0) return "it is damaged (its format version is 0)";
    if (version < kStateFormatVersion)
        return "it was written in an older format (version " + std::to_string(version) +
               ") that this program no longer reads (it reads version " + std::to_string(kStateFormatVersion) + ")";
    const uint64_t length = ReadLittleEndian(bytes + 12, 4);
    if (size < length || size < kHeaderBytes + kCrcBytes) return "it is cut short";
    if (size > length || length < kHeaderBytes + kCrcBytes) return "it is damaged (it is longer than it says)";
    if (Crc32(bytes, size - kCrcBytes) != ReadLittleEndian(bytes + size - kCrcBytes, kCrcBytes))
        return "it is damaged (its checksum does not match its contents)";
    const uint8_t* title = bytes + 16;
    const auto checksum = static_cast<uint16_t>(ReadLittleEndian(bytes + 16 + kTitleBytes, 2));
    if (std::memcmp(title, Mem.RomImage.data() + kTitleOffset, kTitleBytes) != 0 || checksum != GlobalChecksum()) {
        char text[128];
        std::snprintf(text, sizeof text, "it belongs to another game (\"%s\", checksum %04X; the game loaded is \"%s\", %04X)",
                      TitleText(title).c_str(), checksum, TitleText(Mem.RomImage.data() + kTitleOffset).c_str(),
                      GlobalChecksum());
        return text;
    }
    if (ReadLittleEndian(bytes + 42, 2) != kThumbnailWidth || ReadLittleEndian(bytes + 44, 2) != kThumbnailHeight)
        return "it is damaged (its thumbnail has the wrong size)";
    return "";
}

// Checks the records in `bytes` (all of them, nothing around) or, with `apply`, takes them.
std::string ReadRecords(const uint8_t* bytes, size_t size, bool apply) {
    ImageReader reader(bytes, size, apply);
    Records(reader);
    if (reader.error.empty() && !reader.AtEnd()) reader.error = "there is more after its last record";
    // Between runs the sound unit has been generated up to the machine's clock.
    if (reader.error.empty() && apply) SyncSoundClock();
    return reader.error.empty() ? "" : "it does not fit the game loaded (" + reader.error + ")";
}

}  // namespace

uint32_t Crc32(const uint8_t* bytes, size_t size) {
    static const std::array<uint32_t, 256> kTable = MakeCrcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = kTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<uint8_t> WriteStateImage(int64_t savedAt) {
    ImageWriter writer;
    writer.out.reserve(kHeaderBytes + Mem.CartRam.size() + 160 * 1024);
    writer.out.insert(writer.out.end(), kMagic, kMagic + sizeof kMagic);
    writer.Put(kStateFormatVersion, 4);
    writer.Put(0, 4);  // the length, filled in at the end
    writer.Bytes(Mem.RomImage.data() + kTitleOffset, kTitleBytes);
    writer.Put(GlobalChecksum(), 2);
    writer.Put(static_cast<uint64_t>(savedAt), 8);
    writer.Put(kThumbnailWidth, 2);
    writer.Put(kThumbnailHeight, 2);
    for (int y = 0; y < kThumbnailHeight; ++y)
        for (int x = 0; x < kThumbnailWidth; ++x) writer.Put(ThumbnailPixel(x, y), 2);
    Records(writer);
    std::vector<uint8_t>& out = writer.out;
    const uint64_t length = out.size() + kCrcBytes;
    for (size_t i = 0; i < 4; ++i) out[12 + i] = static_cast<uint8_t>(length >> (8 * i));
    writer.Put(Crc32(out.data(), out.size()), 4);
    return std::move(out);
}

std::string CheckStateImage(const uint8_t* bytes, size_t size, StateImageInfo* info) {
    std::string why = CheckHeader(bytes, size);
    if (why.empty()) why = ReadRecords(bytes + kHeaderBytes, size - kHeaderBytes - kCrcBytes, false);
    if (!why.empty() || !info) return why;
    info->savedAt = static_cast<int64_t>(ReadLittleEndian(bytes + 34, 8));
    info->thumbnail.resize(kThumbnailPixels);
    for (size_t i = 0; i < kThumbnailPixels; ++i)
        info->thumbnail[i] = static_cast<uint16_t>(ReadLittleEndian(bytes + 46 + 2 * i, 2));
    return "";
}

std::string LoadStateImage(const uint8_t* bytes, size_t size) {
    // Every field is checked before the first one is taken.
    std::string why = CheckStateImage(bytes, size);
    if (why.empty()) why = ReadRecords(bytes + kHeaderBytes, size - kHeaderBytes - kCrcBytes, true);
    return why;
}

void ListMachineRecords(std::vector<uint8_t>& fields, std::vector<ImagePiece>& pieces, uint64_t& pictureSeen) {
    fields.clear();  // its memory is kept
    static std::vector<PlacedBytes> placed;
    placed.clear();
    ImageWriter writer(std::move(fields), &placed);
    Records(writer);
    fields = std::move(writer.out);
    pieces.clear();
    size_t from = 0;
    const auto fieldsUpTo = [&](size_t at) {
        if (at > from) pieces.push_back({{fields.data() + from, at - from}});
        from = at;
    };
    const auto* const picture = reinterpret_cast<const uint8_t*>(HostRec.LcdBitmap);
    constexpr size_t kRowBytes = kScreenWidth * 2;
    for (const PlacedBytes& memory : placed) {
        fieldsUpTo(memory.at);
        if (memory.bytes != picture) {
            if (memory.size != 0) pieces.push_back({{memory.bytes, memory.size}});
            continue;
        }
        // The picture where it lies, as runs of rows changed or not.
        for (int row = 0; row < kScreenHeight; ++row) {
            const bool unchanged = !PictureRowChangedSince(row, pictureSeen);
            if (row > 0 && pieces.back().unchanged == unchanged) {
                pieces.back().bytes = {pieces.back().bytes.data(), pieces.back().bytes.size() + kRowBytes};
            } else {
                pieces.push_back({{picture + row * kRowBytes, kRowBytes}, unchanged});
            }
        }
    }
    fieldsUpTo(fields.size());
    pictureSeen = PictureVersion();
}

std::string LoadMachineRecords(const uint8_t* bytes, size_t size) {
    std::string why = ReadRecords(bytes, size, false);
    if (why.empty()) why = ReadRecords(bytes, size, true);
    return why;
}

std::vector<uint8_t> ReadStateFile(const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    // Looked at first: opening a pipe would wait for a writer.
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) {
        error = errno == ENOENT ? "there is no such file" : std::strerror(errno);
        return bytes;
    }
    if (!S_ISREG(file.st_mode)) {
        error = std::string("it is ") + FileKindName(file.st_mode);
        return bytes;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return bytes;
    }
    // One byte more than any image may have tells a file too large from one that fits.
    bytes.resize(kMaxImageBytes + 1);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = std::strerror(errno);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (done > kMaxImageBytes) error = "it is larger than any state image";
    bytes.resize(error.empty() ? done : 0);
    return bytes;
}

}  // namespace kstx
