// The exports called when they should not be: before KSTX_Init, after KSTX_Close,
// and with arguments the front end never passes. Nothing may break the machine,
// write outside its buffers, or lose a save.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cartridge.h"
#include "memory.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "KSTX_EXPORT_ABUSE_CHILD";

// The recording host, also counting what touches the window and the audio device.
class CountingHost : public RecordingHost {
public:
    int paints = 0;
    int audioOpens = 0;
    bool audioOpen = false;

    void PaintBitmap(const uint16_t*, int, int, int, int, int, int, int) override { ++paints; }
    int AudioDeviceCount() override { return 1; }
    AudioFormat AudioOpen() override {
        ++audioOpens;
        audioOpen = true;
        return {48000, true};
    }
    void AudioClose() override { audioOpen = false; }
};

// Every export but KSTX_Init, each once with an argument the front end could pass.
void CallEveryExportButInit(const std::string& romPath) {
    KSTX_SetWindow(0);
    KSTX_LoadROM(romPath.c_str());
    KSTX_Run();
    KSTX_PaintLCD();
    KSTX_Reset();
    KSTX_SetLCDUpdateFreq(2);
    KSTX_SetSoundQuality(4);
    KSTX_EnableSound();
    KSTX_KeyDown(KSTX_BUTTON_START);
    KSTX_KeyUp(KSTX_BUTTON_START);
    KSTX_SetSpeedRestrict(0);
    (void)KSTX_GetPercentSpeed();
    KSTX_EnterDebug();
    (void)KSTX_DebugWarnDlg();
    KSTX_LCDScaleFact(1);
    KSTX_LCDPos(5, 7);
    KSTX_SetMode(1);
    KSTX_DisableSound();
    KSTX_CloseROM();
    KSTX_Close();
}

// The bytes of a record, padding included, to compare before and after.
template <typename Record>
std::vector<unsigned char> Bytes(const Record& record) {
    const auto* first = reinterpret_cast<const unsigned char*>(&record);
    return {first, first + sizeof(Record)};
}

// Runs in a process of its own (see the test below), where nothing has called
// KSTX_Init yet.
void CheckExportsBeforeInitAndAfterClose() {
    ASSERT_EQ(HostRec.Initialised, 0) << "this process already ran KSTX_Init";
    CountingHost host;
    host.dialogTicks = std::vector<int32_t>(kWarningCount, 1);  // OK with every warning ticked
    SetHost(&host);
    TempRomFile rom(TinyRom(0x03, 0x00, 0x02).Image());
    const std::string save = SavePathFor(rom.Path());

    const auto cpu = Bytes(Cpu), machine = Bytes(Machine), run = Bytes(Run), hostRecord = Bytes(HostRec);
    CallEveryExportButInit(rom.Path());
    EXPECT_EQ(KSTX_GetPercentSpeed(), 0);
    EXPECT_EQ(KSTX_DebugWarnDlg(), 0);
    EXPECT_TRUE(Bytes(Cpu) == cpu);
    EXPECT_TRUE(Bytes(Machine) == machine);
    EXPECT_TRUE(Bytes(Run) == run);
    EXPECT_TRUE(Bytes(HostRec) == hostRecord);
    EXPECT_TRUE(Mem.RomImage.empty());
    EXPECT_FALSE(fs::exists(save));
    EXPECT_EQ(host.dialogRuns, 0);
    EXPECT_EQ(host.shows, 0);
    EXPECT_EQ(host.paints, 0);
    EXPECT_EQ(host.audioOpens, 0);
    EXPECT_TRUE(host.messages.empty());

    // A game played, then the core closed: its save is written once and for all.
    KSTX_Init(0);
    KSTX_LoadROM(rom.Path().c_str());
    ASSERT_EQ(Machine.RomLoaded, 1);
    std::fill(Mem.CartRam.begin(), Mem.CartRam.end(), 0x5C);
    KSTX_Close();
    const std::vector<uint8_t> written(0x2000, 0x5C);
    ASSERT_EQ(ReadFileBytes(save), written);
    EXPECT_FALSE(host.audioOpen);

    host.ClearRecords();
    CallEveryExportButInit(rom.Path());
    KSTX_Close();
    EXPECT_EQ(ReadFileBytes(save), written) << "the save outlives calls after KSTX_Close";
    EXPECT_EQ(Machine.RomLoaded, 0);
    EXPECT_FALSE(host.audioOpen) << "the audio device is left closed";
    EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
}

// The core is one machine per process, and other tests in this program initialise
// it; so the checks run in a fresh copy of this program that runs only this test.
TEST(ExportAbuseTest, ExportsDoNothingHarmfulBeforeInitAndAfterClose) {
    if (std::getenv(kChildVariable)) {
        CheckExportsBeforeInitAndAfterClose();
        return;
    }
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(output[0]);
        setenv(kChildVariable, "1", 1);
        const std::string filter = std::string("--gtest_filter=") +
            ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
        execl("/proc/self/exe", "export-abuse-child", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died:\n" << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << "the child ran no test";
}

class ExportArgumentsTest : public TinyRomTest {
protected:
    class PaintCounter : public RecordingHost {
    public:
        int paints = 0;
        void PaintBitmap(const uint16_t*, int, int, int, int, int, int, int) override { ++paints; }
    };
    PaintCounter counter;

    void SetUp() override {
        TinyRomTest::SetUp();
        SetHost(&counter);
        Load(TinyRom().Place(0x100, {0x3E, 0x91, 0xE0, 0x40, 0x18, 0xFE}));  // LCD on, then loop
    }
    void TearDown() override {
        KSTX_LCDScaleFact(2);
        KSTX_SetLCDUpdateFreq(0);
        TinyRomTest::TearDown();
    }

    // Every row the renderer writes at the current scale lies inside the bitmap.
    static bool RowsInsideBitmap() {
        const int f = Machine.LCDScaleFact;
        const uint16_t* end = HostRec.LcdBitmap + kLcdMaxWidth * kLcdMaxHeight;
        for (int row = 0; row < 144 * f; ++row)
            if (HostRec.RowPointers[row] < HostRec.LcdBitmap || HostRec.RowPointers[row] + 160 * f > end)
                return false;
        return true;
    }
};

TEST_F(ExportArgumentsTest, ScaleOtherThanOneOrTwoIsRefused) {
    for (int accepted : {1, 2}) {
        KSTX_LCDScaleFact(accepted);
        for (int refused : {0, 3, -1, -2, 4, INT_MIN, INT_MAX}) {
            KSTX_LCDScaleFact(refused);
            EXPECT_EQ(Machine.LCDScaleFact, accepted) << refused;
            EXPECT_TRUE(RowsInsideBitmap()) << refused;
        }
        KSTX_Run();  // draws whole frames through the row table
    }
}

TEST_F(ExportArgumentsTest, NegativeFrameSkipDrawsEveryFrame) {
    for (int skip : {-1, -8, INT_MIN}) {
        KSTX_SetLCDUpdateFreq(skip);
        EXPECT_EQ(Machine.LCDUpdateFreq, 0) << skip;
        counter.paints = 0;
        KSTX_Run();  // 1/32 s: one or two frames
        EXPECT_GE(counter.paints, 1) << skip;
    }
}

TEST_F(ExportArgumentsTest, HugeFrameSkipStillDrawsAFrameNowAndThen) {
    // The 16-bit frame counter must be able to pass the setting.
    KSTX_SetLCDUpdateFreq(INT_MAX);
    EXPECT_EQ(Machine.LCDUpdateFreq, 32766);
    Cpu.FrameSkipCount = 32766;
    counter.paints = 0;
    KSTX_Run();
    EXPECT_EQ(counter.paints, 1);
}

TEST_F(ExportArgumentsTest, NullPathKeepsTheGameAndEmptyPathIsRefused) {
    KSTX_LoadROM(nullptr);
    EXPECT_EQ(Machine.RomLoaded, 1) << "a null path does not unload the game";
    EXPECT_TRUE(counter.messages.empty());
    KSTX_LoadROM("");
    EXPECT_EQ(Machine.RomLoaded, 0);
    ASSERT_EQ(counter.messages.size(), 1u);
    EXPECT_EQ(counter.messages[0].caption, "Error");
}

TEST_F(ExportArgumentsTest, ButtonMasksBeyondTheEightButtonsTouchOnlyThem) {
    struct Case {
        int32_t down;
        int32_t up;
        int32_t state;
    };
    const Case cases[] = {{-1, 0, 0x00}, {INT_MIN, 0, 0xFF}, {0x100, 0, 0xFF},
                          {-1, 0x7FFFFF01, 0x01}, {0x1FF, INT_MIN | 0x80, 0x80}};
    for (const Case& c : cases) {
        KSTX_KeyUp(0xFF);
        Machine.InterruptRequest = 0;
        KSTX_KeyDown(c.down);
        KSTX_KeyUp(c.up);
        EXPECT_EQ(Machine.JoypadState, c.state) << std::hex << c.down << " " << c.up;
        EXPECT_EQ(Machine.InterruptRequest, kIntButton);
    }
    KSTX_KeyUp(0xFF);
}

TEST_F(ExportArgumentsTest, AnyNonzeroModeSelectsThePlainAccess) {
    for (int mode : {-1, 2, INT_MIN, INT_MAX}) {
        KSTX_SetMode(mode);
        EXPECT_EQ(Machine.ReadByteHook, &ReadPlain) << mode;
        EXPECT_EQ(Machine.WriteByteHook, &WritePlain) << mode;
        KSTX_SetMode(0);
        EXPECT_EQ(Machine.ReadByteHook, &ReadChecked);
    }
}

}  // namespace
}  // namespace kstx::test
