// The frame loop against a fake clock: the three behaviours of a call, the
// throttle's reference rule, the speed figure, an early stop, sound chunks, and, for a
// host that shows only a call's last frame, the frames left undrawn and the runs that
// follow in the same call.
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <tuple>

#include "frameloop.h"
#include "io.h"
#include "lcd.h"
#include "runcontrol.h"
#include "scheduler.h"
#include "soundstate.h"
#include "stateimage.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

// Time passes only when the core sleeps or the test says so.
class FakeClockHost : public RecordingHost {
public:
    uint64_t microseconds = 1000000;
    std::vector<int> sleeps;
    bool audio = false;

    uint32_t CounterValue() override { return static_cast<uint32_t>(microseconds); }
    uint64_t CounterFrequency() override { return 1000000; }
    uint32_t TickCount() override { return static_cast<uint32_t>(microseconds / 1000); }
    void SleepMs(int ms) override {
        sleeps.push_back(ms);
        microseconds += static_cast<uint64_t>(ms) * 1000;
    }
    int AudioDeviceCount() override { return audio ? 1 : 0; }
    AudioFormat AudioOpen() override { return {audio ? 48000 : 0, false}; }
    void AudioPush(const int16_t*, int count) override { pushed += count; }
    int pushed = 0;

    // The pictures painted, kept as a window keeps the last one.
    int paints = 0;
    std::vector<uint16_t> painted;
    // Over the paints of the last one's size: their rows, those the core said may have
    // changed, and those it said were as the last paint left them when they were not.
    int rowsCompared = 0;
    int rowsSaid = 0;
    int rowsChangedUnsaid = 0;
    void PaintBitmap(const uint16_t* pixels, int width, int height, int stridePixels, int, int, int changedTop,
                     int changedBottom) override {
        ++paints;
        const bool sameSize = painted.size() == static_cast<size_t>(width) * height;
        for (int row = 0; sameSize && row < height; ++row) {
            ++rowsCompared;
            const bool said = row >= changedTop && row <= changedBottom;
            rowsSaid += said;
            if (!said && !std::equal(pixels + row * stridePixels, pixels + row * stridePixels + width,
                                     painted.begin() + row * width))
                ++rowsChangedUnsaid;
        }
        painted.clear();
        for (int row = 0; row < height; ++row)
            painted.insert(painted.end(), pixels + row * stridePixels, pixels + row * stridePixels + width);
    }
};

class FrameLoopTest : public TinyRomTest {
protected:
    FakeClockHost clock;

    void SetUp() override {
        TinyRomTest::SetUp();
        SetHost(&clock);
        HostRec.ThrottlePeriod = 1000000 >> 5;
        HostRec.ThrottleRef = 0;
        HostRec.SpeedAccum = 0;
        HostRec.SpeedWindowStarted = 0;
        HostRec.PercentSpeed = 0;
        HostRec.ClockCarry = 0;
    }
    void TearDown() override {
        KSTX_DisableSound();
        KSTX_SetSpeedRestrict(0);
        TinyRomTest::TearDown();
    }
};

TEST_F(FrameLoopTest, WithoutARomACallOnlySleeps) {
    KSTX_CloseROM();
    KSTX_Run();
    EXPECT_EQ(clock.sleeps, std::vector<int>{50});
}

TEST_F(FrameLoopTest, StoppedInTheDebuggerSleepsAndStillReportsAWarning) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    kstx::Run.Running = 0;
    kstx::Run.Debugging = 1;
    Machine.PendingWarning = kWarnBankOutOfRange;
    const uint16_t pc = Cpu.PC;
    HostRec.PercentSpeed = 77;
    KSTX_Run();
    EXPECT_EQ(clock.sleeps, std::vector<int>{10});
    EXPECT_EQ(Cpu.PC, pc);
    EXPECT_EQ(HostRec.PercentSpeed, 77) << "the figure stays while stopped";
    ASSERT_EQ(clock.messages.size(), 1u);
    EXPECT_EQ(clock.messages[0].caption, "Debug Warning");
    EXPECT_EQ(clock.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(clock.messages[0].owner, MsgOwner::DebuggerWindow);
    EXPECT_EQ(clock.messages[0].text,
              "An attempt was made to switch to a RAM/ROM page that is out of range");
    EXPECT_EQ(Machine.PendingWarning, -1);
}

TEST_F(FrameLoopTest, ThrottleSleepsInTenMillisecondStepsAndAddsThePeriod) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    KSTX_SetSpeedRestrict(1);
    KSTX_Run();  // the first call takes the reference and waits one period from it
    EXPECT_EQ(clock.sleeps, (std::vector<int>{10, 10, 10, 10}));
    EXPECT_EQ(HostRec.ThrottleRef, 1000000u + 31250u);

    clock.sleeps.clear();
    KSTX_Run();  // 8.75 ms of the next period have already passed
    EXPECT_EQ(clock.sleeps, (std::vector<int>{10, 10, 10}));
    EXPECT_EQ(HostRec.ThrottleRef, 1000000u + 2 * 31250u);
}

TEST_F(FrameLoopTest, ALateCallDoesNotCatchUp) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    KSTX_SetSpeedRestrict(1);
    KSTX_Run();
    clock.microseconds += 200000;  // the front end was busy for 200 ms
    clock.sleeps.clear();
    KSTX_Run();
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(HostRec.ThrottleRef, clock.CounterValue());
    KSTX_Run();
    EXPECT_FALSE(clock.sleeps.empty()) << "the next call is paced from the new reference";
}

TEST_F(FrameLoopTest, PercentSpeedIs100AtExactlyRealSpeed) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    // 32 calls a second: the tick count advances 1000 ms per 32 calls.
    for (int call = 0; call < 96; ++call) {
        KSTX_Run();
        clock.microseconds += 31250;
    }
    EXPECT_EQ(HostRec.PercentSpeed, 100);
}

TEST_F(FrameLoopTest, PercentSpeedAfterAStopOfMinutes) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    KSTX_Run();
    // A stop of 1,024,093 ms (the window minimised, or the debugger held): in 32-bit
    // arithmetic the window's length times 4194 wraps round to a small number.
    clock.microseconds += 1024093ull * 1000;
    KSTX_Run();
    EXPECT_EQ(HostRec.PercentSpeed, 0) << "two calls in seventeen minutes";
    for (int call = 0; call < 96; ++call) {
        KSTX_Run();
        clock.microseconds += 31250;
    }
    EXPECT_EQ(HostRec.PercentSpeed, 100);
}

TEST_F(FrameLoopTest, UnrestrictedRunsReportAboveOneHundred) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    for (int call = 0; call < 200; ++call) {
        KSTX_Run();
        clock.microseconds += 10000;
    }
    EXPECT_GT(KSTX_GetPercentSpeed(), 300);
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(FrameLoopTest, AStopInBlockFiveLeavesTheRemainingBlocksEmpty) {
    // A counting loop of 28 clocks per round, 600 rounds: the loop ends in block 5.
    Load(TinyRom().Place(0x100, {0x01, 0x58, 0x02,         // LD BC,600
                                 0x0B, 0x78, 0xB1,         // DEC BC; LD A,B; OR C
                                 0x20, 0xFB,               // JR NZ,-5
                                 0x00, 0x18, 0xFE}));      // NOP (breakpoint); JR -2
    RegisterWrite(kDIV, 0);
    ToggleBreakpoint(0x108);
    KSTX_Run();
    EXPECT_EQ(kstx::Run.Running, 0);
    EXPECT_EQ(Cpu.PC, 0x108);
    EXPECT_NEAR(RegisterRead(kDIV), 16800 / 256, 2) << "no clocks ran after the stop";
    ClearAllBreakpoints();
}

TEST_F(FrameLoopTest, SoundChunksAtDoubleSpeedAdvanceTheGeneratorByTheClocksRun) {
    Load(TinyRom().Place(0x100, {0x18, 0xFE}));
    clock.audio = true;
    KSTX_SetSpeedRestrict(1);  // the generator is silent while emulation runs unrestricted
    KSTX_EnableSound();
    ASSERT_EQ(Machine.SoundEnabled, 1);
    KSTX_SetSoundQuality(16);
    Machine.SpeedFactor = 2;
    Sound.LengthClock = 0;  // a whole length tick away, so the count does not wrap
    const int32_t before = Sound.LengthClock;
    RunBlock();
    // 256 chunks of 32 clocks at double speed, one unit per clock; the carry keeps
    // the total within one instruction of the block.
    EXPECT_NEAR(Sound.LengthClock - before, 8192, 13);
    Machine.SpeedFactor = 1;
    KSTX_SetSoundQuality(2);
}

TEST_F(FrameLoopTest, AStopInsideASoundChunkGeneratesTheSoundAsFarAsTheMachineWent) {
    // The counting loop of 28 clocks per round, 60 rounds: the stop comes inside the
    // block's 14th chunk.
    Load(TinyRom().Place(0x100, {0x01, 0x3C, 0x00,         // LD BC,60
                                 0x0B, 0x78, 0xB1,         // DEC BC; LD A,B; OR C
                                 0x20, 0xFB,               // JR NZ,-5
                                 0x00, 0x18, 0xFE}));      // NOP (breakpoint); JR -2
    clock.audio = true;
    KSTX_SetSpeedRestrict(1);
    KSTX_EnableSound();
    ASSERT_EQ(Machine.SoundEnabled, 1);
    Sound.LengthClock = 0;
    const uint64_t start = MachineClock();
    ToggleBreakpoint(0x108);
    RunBlock();
    EXPECT_EQ(kstx::Run.Running, 0);
    EXPECT_EQ(Cpu.PC, 0x108);
    // Two units a clock, up to the stop: the sound never runs ahead of the machine,
    // and the block after the stop starts afresh.
    EXPECT_EQ(Sound.LengthClock, 2 * static_cast<int>(MachineClock() - start));
    EXPECT_NEAR(Sound.LengthClock, 2 * (12 + 60 * 28), 2 * 24);
    EXPECT_EQ(HostRec.ClockCarry, 0);
    ClearAllBreakpoints();
}

// Draws stripes, then scrolls them by a pixel every frame and, every `period` frames,
// switches the LCD off at line `offLine` of VBlank and on again when LY, which goes on
// counting, reaches `onLine`: that restarts the LCD's frame.
TinyRom ScrollingStripesRom(uint8_t period, uint8_t offLine, uint8_t onLine) {
    const uint8_t mask = static_cast<uint8_t>(period - 1);  // a power of two
    return TinyRom().Place(0x100, {
        0xF3, 0xAF, 0xE0, 0x40,                // DI; XOR A; LDH (LCDC),A: off
        0x21, 0x00, 0x80, 0x3E, 0x0F,          // LD HL,8000; LD A,0F
        0x0E, 0x10, 0x22, 0x0D, 0x20, 0xFC,    // LD C,16: LD (HL+),A; DEC C; JR NZ: tile 0
        0x3E, 0x91, 0xE0, 0x40,                // LDH (LCDC),91: on
        0xF0, 0x44, 0xFE, 0x90, 0x20, 0xFA,    // 0113: wait for LY 144
        0xF0, 0x43, 0x3C, 0xE0, 0x43,          // SCX + 1
        0x04, 0x78, 0xE6, mask, 0x20, 0x14,    // INC B; every `period` frames:
        0xF0, 0x44, 0xFE, offLine, 0x20, 0xFA, //   wait for LY `offLine`
        0x3E, 0x11, 0xE0, 0x40,                //   LCD off
        0xF0, 0x44, 0xFE, onLine, 0x20, 0xFA,  //   wait for LY `onLine`
        0x3E, 0x91, 0xE0, 0x40,                //   LCD on
        0xF0, 0x44, 0xFE, 0x90, 0x28, 0xFA,    // 0138: wait while LY is 144
        0x18, 0xD3});                          // JR 0113
}

// The machine's whole state, as rewind takes it.
std::vector<uint8_t> MachineImage() {
    std::vector<uint8_t> fields, image;
    std::vector<ImagePiece> pieces;
    uint64_t pictureSeen = 0;
    ListMachineRecords(fields, pieces, pictureSeen);
    for (const ImagePiece& piece : pieces) image.insert(image.end(), piece.bytes.begin(), piece.bytes.end());
    return image;
}

// The image without its last record, the picture (a tag, a length and 160 x 144 pixels).
std::vector<uint8_t> WithoutPicture(const std::vector<uint8_t>& image) {
    constexpr size_t kPictureRecord = 8 + 160 * 144 * 2;
    return {image.begin(), image.end() - static_cast<ptrdiff_t>(std::min(kPictureRecord, image.size()))};
}

// Each paint says which rows may differ from the last: while rewind keeps a history the
// core knows the lines it drew anew, and a still picture has none; without it, every
// row may have changed. Lines the LCD leaves blank while off, and the picture at another
// scale, count as drawn anew.
TEST_F(FrameLoopTest, APaintSaysWhichRowsMayHaveChanged) {
    const TinyRom still = TinyRom().Place(0x100, {0x3E, 0x91, 0xE0, 0x40, 0x18, 0xFE});  // LCD on; JR -2
    const TinyRom restarted = ScrollingStripesRom(4, 147, 72);
    for (const bool rewind : {true, false}) {
        for (const TinyRom* game : {&still, &restarted}) {
            SCOPED_TRACE(std::string(rewind ? "with" : "without") + " rewind, " +
                         (game == &still ? "a still picture" : "a picture that scrolls, the LCD restarted"));
            KSTX_EnableRewind(rewind);
            Load(*game);
            clock.rowsCompared = clock.rowsSaid = clock.rowsChangedUnsaid = 0;
            clock.painted.clear();
            for (int run = 0; run < 40; ++run) {
                if (run == 10) KSTX_LCDScaleFact(2);
                if (run == 20) KSTX_LCDScaleFact(1);
                KSTX_Run();
            }
            ASSERT_GT(clock.rowsCompared, 30 * 144);
            EXPECT_EQ(clock.rowsChangedUnsaid, 0);
            if (!rewind) {
                EXPECT_EQ(clock.rowsSaid, clock.rowsCompared);
            } else if (game == &still) {
                EXPECT_LE(clock.rowsSaid, 4 * 288) << "none after the first frames at each scale";
            }
        }
    }
    KSTX_EnableRewind(0);
}

// A front end that paces its own frames runs the machine a frame at a time: each run
// ends as the next VBlank begins, having drawn and painted that frame, or, while the LCD
// restarts, after a frame's time. A frame no one will see is neither drawn nor painted,
// and the machine goes on exactly as when it is.
TEST_F(FrameLoopTest, ARunOfAFrameEndsAtItsVBlankAndPaintsItOrNot) {
    struct Case {
        uint8_t period, offLine, onLine;
    };
    for (const Case restart : {Case{64, 144, 144}, Case{4, 147, 72}, Case{2, 145, 120}}) {
        SCOPED_TRACE("the LCD off at line " + std::to_string(restart.offLine) + " and on at line " +
                     std::to_string(restart.onLine) + " every " + std::to_string(restart.period) + " frames");
        const TinyRom game = ScrollingStripesRom(restart.period, restart.offLine, restart.onLine);
        std::vector<uint8_t> start;
        const auto play = [&](bool shown) {
            Load(game);
            if (start.empty()) start = MachineImage();
            EXPECT_EQ(LoadMachineRecords(start.data(), start.size()), "");
            clock.paints = 0;
            std::vector<std::vector<uint8_t>> machines;
            std::vector<uint64_t> clocks;
            for (int frame = 0; frame < 60; ++frame) {
                const uint64_t before = MachineClock();
                KSTX_RunFrame(shown);
                clocks.push_back(MachineClock() - before);
                machines.push_back(WithoutPicture(MachineImage()));
            }
            return std::make_tuple(clock.paints, machines, clocks);
        };
        const auto [paints, machines, clocks] = play(true);
        const auto [hiddenPaints, hiddenMachines, hiddenClocks] = play(false);
        EXPECT_EQ(hiddenPaints, 0);
        EXPECT_TRUE(machines == hiddenMachines) << "the machine goes on the same, seen or not";
        EXPECT_TRUE(clocks == hiddenClocks);
        const uint64_t total = std::accumulate(clocks.begin() + 1, clocks.end(), uint64_t{0});
        // Each run is a frame and ends within a block of its VBlank; a restart of the LCD
        // moves the VBlanks that follow it.
        if (restart.period >= 8) {
            EXPECT_EQ(paints, 60);
            EXPECT_NEAR(static_cast<double>(total), 59.0 * kFrameClocks, 4096);
        }
        for (uint64_t c : clocks) EXPECT_LE(c, uint64_t{kFrameClocks} + 4096);
    }
}

// Rewind keeps every other frame's end, and steps back a run's time each.
TEST_F(FrameLoopTest, RewindKeepsEveryOtherFrame) {
    Load(ScrollingStripesRom(128, 144, 144));
    KSTX_EnableRewind(1);
    std::vector<std::vector<uint8_t>> kept;
    for (int frame = 0; frame < 40; ++frame) {
        KSTX_RunFrame(1);
        if (frame % 2 == 1) kept.push_back(WithoutPicture(MachineImage()));
    }
    for (size_t i = kept.size() - 1; i > 0; --i) {
        SCOPED_TRACE("back to image " + std::to_string(i - 1));
        ASSERT_EQ(KSTX_RewindStep(), 1);
        EXPECT_TRUE(WithoutPicture(MachineImage()) == kept[i - 1]);
    }
    EXPECT_EQ(KSTX_RewindStep(), 0);
    KSTX_EnableRewind(0);
}

TEST_F(FrameLoopTest, SoundQualityMustDivideTheChunk) {
    for (int refused : {0, 3, 512, -4}) {
        KSTX_SetSoundQuality(refused);
        EXPECT_EQ(Machine.SoundQuality, 2) << refused;
    }
    KSTX_SetSoundQuality(4);
    EXPECT_EQ(Machine.SoundQuality, 4);
    KSTX_SetSoundQuality(2);
}

TEST_F(FrameLoopTest, StepInstructionTakesAnInterruptThatIsDue) {
    Load(TinyRom().Place(0x100, {0x00, 0x00}).Place(0x50, {0x3C}));
    Cpu.IME = 1;
    Io(kIE) = kIntTimer;
    Machine.InterruptRequest = kIntTimer;
    Cpu.SP = 0xDFF0;
    kstx::Run.Running = 1;
    StepInstruction();
    EXPECT_EQ(Cpu.PC, 0x50) << "the step ends at the handler's first instruction, before it runs";
    EXPECT_EQ(Cpu.IME, 0);
}

}  // namespace
}  // namespace kstx::test
