// State images and rewind in the core: exact round trips, a run taken up again from
// an image going on exactly as the run that was never stopped, refusals that leave the
// machine alone, the battery save and the debugger after a load, and the rewind
// history's exactness and memory bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "cartridge.h"
#include "clock_cartridge.h"
#include "kstx/kstxcore.h"
#include "machine.h"
#include "rewind.h"
#include "stateimage.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kSaveTime = 1750000000;

class StateImageTest : public TinyRomTest {
protected:
    void SetUp() override {
        TinyRomTest::SetUp();
        Load(ClockCartridgeImage());
    }
    void TearDown() override {
        KSTX_EnableRewind(0);
        TinyRomTest::TearDown();
    }
    static void RunCalls(int calls) {
        for (int i = 0; i < calls; ++i) KSTX_Run();
    }
    std::string StateFile(const std::string& name) const { return (folder_.Path() / name).string(); }

    TempFolder folder_;
};

TEST_F(StateImageTest, SaveLoadAndSaveAgainGiveTheSameBytes) {
    RunCalls(20);
    host.unixTime = kSaveTime;
    const std::string first = StateFile("first.ss0"), second = StateFile("second.ss0");
    ASSERT_EQ(KSTX_SaveState(first.c_str()), 1);
    RunCalls(5);  // the machine moves on, so that the load has something to undo
    ASSERT_EQ(KSTX_LoadState(first.c_str()), 1);
    ASSERT_EQ(KSTX_SaveState(second.c_str()), 1);
    EXPECT_TRUE(host.messages.empty());
    const std::vector<uint8_t> bytes = ReadFileBytes(first);
    EXPECT_EQ(bytes, ReadFileBytes(second));
    // The header holds the time and a thumbnail, as the slot menu reads them.
    int64_t savedAt = 0;
    std::vector<uint16_t> thumbnail(KSTX_THUMBNAIL_WIDTH * KSTX_THUMBNAIL_HEIGHT);
    ASSERT_EQ(KSTX_StateInfo(first.c_str(), &savedAt, thumbnail.data()), 1);
    EXPECT_EQ(savedAt, kSaveTime);
    // Its first pixel: the average of the screen's top-left 2 x 2 pixels, channel by channel.
    const int f = Machine.LCDScaleFact;
    int sum[3] = {};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += HostRec.LcdBitmap[y * f * 160 * f + x * f] >> (10 - 5 * c) & 0x1F;
    EXPECT_EQ(thumbnail[0], (sum[0] / 4) << 10 | (sum[1] / 4) << 5 | sum[2] / 4);
    EXPECT_NE(std::count(thumbnail.begin(), thumbnail.end(), thumbnail[0]), static_cast<long>(thumbnail.size()))
        << "the picture has more than one colour";
}

// The run taken up from an image goes on exactly as the one that was never stopped:
// processor, timers, LCD, clock, cartridge RAM, the screen.
TEST_F(StateImageTest, ARunTakenUpFromAnImageGoesOnAsTheOneNeverStopped) {
    RunCalls(10);
    const std::vector<uint8_t> saved = WriteStateImage(kSaveTime);
    host.unixTime += 3;  // the clock the game reads moves on meanwhile
    RunCalls(12);
    const std::vector<uint8_t> uninterrupted = WriteStateImage(kSaveTime);
    ASSERT_NE(saved, uninterrupted);

    ASSERT_EQ(LoadStateImage(saved.data(), saved.size()), "");
    RunCalls(12);
    EXPECT_EQ(WriteStateImage(kSaveTime), uninterrupted);
    EXPECT_EQ(Mem.Clock.Latched[0], 3) << "the latched seconds read 3 s after the clock started";
}

// Every refusal says which, and leaves the machine as it was.
TEST_F(StateImageTest, RefusedImagesSayWhyAndLeaveTheMachineAlone) {
    RunCalls(6);
    const std::vector<uint8_t> valid = WriteStateImage(kSaveTime);
    RunCalls(3);
    auto fixCrc = [](std::vector<uint8_t>& image) {
        const uint32_t crc = Crc32(image.data(), image.size() - 4);
        for (int i = 0; i < 4; ++i) image[image.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
    };
    // The high byte of the offset of page `page` in the bank controller's record, whose
    // page table follows 58 bytes of registers and clock.
    auto PageOffset = [](std::vector<uint8_t>& image, int page) -> uint8_t& {
        const auto tag = std::search(image.begin(), image.end(), std::begin("MBC "), std::end("MBC ") - 1);
        return *(tag + 8 + 58 + 5 * page + 4);
    };
    // Offsets of the header; the records follow the 80 x 72 thumbnail.
    constexpr size_t kVersion = 8, kTitle = 16, kRecords = 46 + 2 * 80 * 72;
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* message;
    } cases[] = {
        {"another game", [&](auto& b) { b[kTitle] ^= 0x20; fixCrc(b); }, "it belongs to another game"},
        {"truncated", [](auto& b) { b.erase(b.end() - 1000, b.end()); }, "it is cut short"},
        {"cut in the header", [](auto& b) { b.resize(30); }, "it is cut short"},
        {"a flipped byte", [](auto& b) { b[b.size() / 2] ^= 0x01; }, "its checksum does not match"},
        {"a newer format", [&](auto& b) { b[kVersion] = kStateFormatVersion + 1; fixCrc(b); }, "newer format (version"},
        {"an older format", [&](auto& b) { b[kVersion] = kStateFormatVersion - 1; fixCrc(b); }, "older format (version"},
        {"no state image", [](auto& b) { b.assign({0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0}); }, "not a state image"},
        {"empty", [](auto& b) { b.clear(); }, "not a state image"},
        // A forged image with a sound CRC: a field out of range is still refused.
        {"a value out of range", [&](auto& b) { b[kRecords + 8 + 30] = 9; fixCrc(b); }, "a value in its CPU record is out of range"},
        // The first page of the address space moved far past the ROM.
        {"a page outside its memory", [&](auto& b) { PageOffset(b, 0) = 0xF0; fixCrc(b); }, "a page lies outside its memory"},
        {"a record missing", [&](auto& b) { b[kRecords] = 'X'; fixCrc(b); }, "its CPU record is missing"},
    };
    const std::vector<uint8_t> before = WriteStateImage(kSaveTime);
    const std::string path = StateFile("spoilt.ss1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = valid;
        c.spoil(bytes);
        WriteFileBytes(path, bytes);
        host.ClearRecords();
        EXPECT_EQ(KSTX_LoadState(path.c_str()), 0);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find(c.message), std::string::npos) << host.messages[0].text;
        EXPECT_NE(host.messages[0].text.find(path), std::string::npos);
        EXPECT_EQ(KSTX_StateInfo(path.c_str(), nullptr, nullptr), 0);
        EXPECT_EQ(WriteStateImage(kSaveTime), before);
    }
    host.ClearRecords();
    EXPECT_EQ(KSTX_LoadState(StateFile("none.ss2").c_str()), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("there is no such file"), std::string::npos);
}

// A target that cannot be written is reported, and whatever is there stays as it was.
TEST_F(StateImageTest, ATargetThatCannotBeWrittenIsReportedAndNothingIsLost) {
    const fs::path plainFile = folder_.Path() / "plain";
    WriteFileBytes(plainFile.string(), {1, 2, 3});
    fs::create_directory(folder_.Path() / "folder.ss5");
    const struct {
        const char* name;
        fs::path target;
        const char* reason;
    } cases[] = {
        {"in a folder that is a file", plainFile / "x.ss0", "Not a directory"},
        {"a folder by the slot's name", folder_.Path() / "folder.ss5", "a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearRecords();
        EXPECT_EQ(KSTX_SaveState(c.target.c_str()), 0);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].text.find("Could not write the state image"), std::string::npos);
        EXPECT_NE(host.messages[0].text.find(c.reason), std::string::npos) << host.messages[0].text;
    }
    EXPECT_EQ(ReadFileBytes(plainFile.string()), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(fs::is_directory(folder_.Path() / "folder.ss5"));
    if (geteuid() == 0) return;  // root writes into any folder
    const std::string kept = StateFile("kept.ss3");
    WriteFileBytes(kept, {4, 5, 6});
    fs::permissions(folder_.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    host.ClearRecords();
    EXPECT_EQ(KSTX_SaveState(kept.c_str()), 0);
    fs::permissions(folder_.Path(), fs::perms::owner_all);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(ReadFileBytes(kept), (std::vector<uint8_t>{4, 5, 6}));
}

// Battery RAM taken from an image reaches the .sav by the periodic write, as the
// game's own writes do.
TEST_F(StateImageTest, BatteryRamFromAnImageIsWrittenToTheSave) {
    RunCalls(4);
    const std::vector<uint8_t> saved = WriteStateImage(kSaveTime);
    const std::vector<uint8_t> ramSaved(Mem.CartRam.begin(), Mem.CartRam.begin() + Mem.CartRamSize);
    RunCalls(3);
    const std::string romPath = Mem.RomPath, sav = SavePathFor(romPath);
    KSTX_CloseROM();  // writes the save as it is now: RAM unlike the image's
    ASSERT_EQ(KSTX_LoadROM(romPath.c_str()), 1);
    ASSERT_NE(ReadFileBytes(sav), ramSaved);

    ASSERT_EQ(LoadStateImage(saved.data(), saved.size()), "");
    const uint32_t now = host.TickCount();
    KeepBatterySaveCurrent(now + 1000);
    KeepBatterySaveCurrent(now + 4000);
    const std::vector<uint8_t> file = ReadFileBytes(sav);
    ASSERT_GE(file.size(), ramSaved.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + ramSaved.size()), ramSaved);
}

TEST_F(StateImageTest, ALoadWhileStoppedInTheDebuggerStaysStoppedAndRefreshesIt) {
    RunCalls(4);
    const std::string path = StateFile("debug.ss4");
    ASSERT_EQ(KSTX_SaveState(path.c_str()), 1);
    const uint16_t savedPc = Cpu.PC;
    RunCalls(2);
    KSTX_EnterDebug();
    ASSERT_EQ(kstx::Run.Running, 0);
    host.ClearRecords();
    ASSERT_EQ(KSTX_LoadState(path.c_str()), 1);
    EXPECT_EQ(kstx::Run.Running, 0);
    EXPECT_EQ(kstx::Run.Debugging, 1);
    EXPECT_EQ(Cpu.PC, savedPc);
    EXPECT_EQ(kstx::Run.DebugCursor, savedPc);
    EXPECT_GE(host.refreshes, 1);
}

// Each step back gives exactly the machine as it was after that earlier run. At the
// window's scale of 1 the picture is taken where it lies, its unchanged rows unread;
// the game here changes one row in eight.
TEST_F(StateImageTest, RewindStepsBackThroughTheExactEarlierStates) {
    for (const int scale : {2, 1}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        KSTX_LCDScaleFact(scale);
        KSTX_EnableRewind(1);
        std::vector<std::vector<uint8_t>> taken;
        for (int i = 0; i < 40; ++i) {
            KSTX_Run();
            taken.push_back(WriteStateImage(0));
        }
        for (int i = 38; i >= 0; --i) {
            ASSERT_EQ(KSTX_RewindStep(), 1) << i;
            ASSERT_EQ(WriteStateImage(0), taken[i]) << "step back to run " << i;
        }
        EXPECT_EQ(KSTX_RewindStep(), 0) << "the history is used up";
        // Play goes on from there, and can be rewound again.
        KSTX_Run();
        ASSERT_EQ(KSTX_RewindStep(), 1);
        EXPECT_EQ(WriteStateImage(0), taken[0]);
        KSTX_EnableRewind(0);
    }
    KSTX_LCDScaleFact(2);
}

// Whatever rewrites the bitmap besides the renderer marks every row of the picture as
// changed, so that rewind compares them all at its next capture.
TEST_F(StateImageTest, EveryWriterOfThePictureMarksItsRowsChanged) {
    KSTX_LCDScaleFact(1);
    KSTX_EnableRewind(1);
    RunCalls(3);
    const std::string saved = StateFile("picture.ss0");
    ASSERT_EQ(KSTX_SaveState(saved.c_str()), 1);
    RunCalls(3);
    const std::vector<std::pair<const char*, std::function<void()>>> writers{
        {"a state load", [&] { ASSERT_EQ(KSTX_LoadState(saved.c_str()), 1); }},
        {"a step back", [] { ASSERT_EQ(KSTX_RewindStep(), 1); }},
        {"a reset", [] { KSTX_Reset(); }},
        {"a change of scale", [] { KSTX_LCDScaleFact(2), KSTX_LCDScaleFact(1); }},
    };
    std::vector<uint8_t> fields;
    std::vector<ImagePiece> pieces;
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        uint64_t seen = 0;
        ListMachineRecords(fields, pieces, seen);
        ListMachineRecords(fields, pieces, seen);
        EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](const ImagePiece& p) { return p.unchanged; }))
            << "nothing changed between two listings";
        write();
        ListMachineRecords(fields, pieces, seen);
        EXPECT_TRUE(std::none_of(pieces.begin(), pieces.end(), [](const ImagePiece& p) { return p.unchanged; }));
        RunCalls(2);
    }
    KSTX_LCDScaleFact(2);
}

// A program that rewrites all of work RAM about once per run: the history's largest
// differences. Over ten minutes of play it keeps to its budget by dropping the oldest
// images, and still reaches back more than 20 seconds.
TEST(RewindHistoryBound, TenMinutesOfHeavyChangesStayWithinTheBudget) {
    RecordingHost host;
    SetHost(&host);
    if (!HostRec.Initialised) KSTX_Init(0);
    KSTX_SetSpeedRestrict(0);
    TempRomFile rom(BuildRomImage({
        0x3C,                                            // inc a
        0x21, 0x00, 0xC0,                                // ld hl,C000
        0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22,  // ld (hl+),a x 8
        0x47, 0x7C, 0xFE, 0xE0, 0x78,                    // ld b,a; ld a,h; cp E0; ld a,b
        0x20, 0xF1,                                      // jr nz, the stores
        0x18, 0xEB,                                      // jr to inc a
    }));
    ResetDebugState();
    ASSERT_EQ(KSTX_LoadROM(rom.Path().c_str()), 1);
    KSTX_EnableRewind(1);
    // A run is 131,072 clocks, a frame 70,224: 19,288 runs make 36,000 frames.
    constexpr int kRuns = 19288;
    constexpr size_t kTwentySeconds = 20 * 32;
    size_t most = 0;
    for (int i = 0; i < kRuns; ++i) {
        KSTX_Run();
        most = std::max(most, Rewind().Bytes());
    }
    const size_t depth = Rewind().Depth();
    std::printf("rewind after %d runs: %zu bytes at most, %zu images back (%.1f s)\n", kRuns, most, depth,
                depth / 32.0);
    EXPECT_LE(most, kRewindBudgetBytes);
    EXPECT_LT(depth, static_cast<size_t>(kRuns - 1)) << "the budget was never reached: the fixture changes too little";
    EXPECT_GE(depth, kTwentySeconds);
    for (size_t i = 0; i < kTwentySeconds; ++i) ASSERT_EQ(KSTX_RewindStep(), 1);
    KSTX_EnableRewind(0);
    EXPECT_EQ(Rewind().Bytes(), 0u);
    KSTX_CloseROM();
    SetHost(nullptr);
}

// Codes `to` against `from` in pieces of `pieceSize` bytes (0: one piece); `from`
// becomes `to` on the way. With `skipEqual`, pieces that are alike in both are skipped,
// as the picture's unchanged rows are.
std::vector<uint8_t> CodeInPieces(std::vector<uint8_t>& from, const std::vector<uint8_t>& to, size_t pieceSize,
                                  bool skipEqual = false) {
    std::vector<uint8_t> difference, literal;
    DifferenceCoder coder(from, difference, literal);
    const size_t step = pieceSize ? pieceSize : to.size();
    for (size_t at = 0; at < to.size(); at += step) {
        const size_t size = std::min(step, to.size() - at);
        if (skipEqual && std::equal(to.begin() + at, to.begin() + at + size, from.begin() + at))
            coder.Skip(size);
        else
            coder.Add(to.data() + at, size);
    }
    coder.Finish();
    return difference;
}

// The coding, in one piece or cut anywhere (inside equal runs, literal runs and the
// four equal bytes that end a literal run), undoes every kind of change.
TEST(RewindDifference, CodesAndUndoesEveryKindOfRunInAnyPieces) {
    std::vector<uint8_t> from(3000);
    for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> to = from;
    to[0] ^= 1;                                               // at the start
    for (size_t i = 100; i < 103; ++i) to[i] ^= 0xFF;         // short gaps between changes
    to[105] ^= 2;
    to[109] ^= 2;                                             // three equal bytes inside a run
    for (size_t i = 1000; i < 2000; ++i) to[i] = 0;            // a long changed run
    to[2500] ^= 8;                                            // a change followed by four equal bytes
    to[2505] ^= 8;
    to.back() ^= 4;                                           // at the end
    for (const size_t pieceSize : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{64}, size_t{1001}}) {
        SCOPED_TRACE(pieceSize);
        std::vector<uint8_t> image = from;
        const std::vector<uint8_t> difference = CodeInPieces(image, to, pieceSize);
        EXPECT_EQ(image, to) << "the coder brings the kept image up to the new one";
        EXPECT_LT(difference.size(), 1100u);
        ApplyDifference(difference, image);
        EXPECT_EQ(image, from);
        EXPECT_EQ(CodeInPieces(image, to, pieceSize, true), difference) << "skipped pieces code as read ones";
    }
    std::vector<uint8_t> image = from;
    EXPECT_TRUE(CodeInPieces(image, from, 0).empty()) << "equal images need no run";
}

// The history steps back through every image captured, in pieces as the machine's
// records come, telling the runs each step goes back; an image of another size starts
// it afresh.
TEST(RewindHistoryTest, StepsBackThroughEveryCaptureAndAnotherSizeStartsAfresh) {
    RewindHistory history;
    std::vector<std::vector<uint8_t>> images;
    for (int n = 0; n < 5; ++n) {
        std::vector<uint8_t> image(5000, 0);
        for (size_t i = 0; i < image.size(); i += 97 + n) image[i] = static_cast<uint8_t>(n + 1);
        images.push_back(image);
        const std::vector<ImagePiece> pieces{{{image.data(), 10}}, {{image.data() + 10, 4000}},
                                             {{image.data() + 4010, 990}}};
        history.Capture(pieces, 1 + n % 2);
    }
    EXPECT_EQ(history.Depth(), 4u);
    std::vector<uint8_t> image;
    for (int n = 3; n >= 0; --n) {
        ASSERT_EQ(history.StepBack(image), 1 + (n + 1) % 2) << "the runs from image " << n;
        EXPECT_EQ(image, images[n]) << "image " << n;
    }
    EXPECT_EQ(history.StepBack(image), 0);

    const std::vector<uint8_t> other(4000, 9);
    history.Capture({{images[0]}});
    history.Capture({{other}});
    EXPECT_EQ(history.Depth(), 0u);
    EXPECT_EQ(history.Bytes(), other.size());
}

}  // namespace
}  // namespace kstx::test
