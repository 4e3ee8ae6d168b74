// The demo cartridge built from demo/: its header, and the program itself run by kstx-run
// with scripted keys: well behaved under every debug warning, its screens, and its high score
// kept through the battery save.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frameloop.h"
#include "kstx/kstxcore.h"
#include "machine.h"
#include "tiny_rom.h"
#include "lcd.h"
#include "scheduler.h"
#include "tools/kstx-run/png.h"

namespace {

namespace fs = std::filesystem;

fs::path DemoRomPath()
{
#ifdef KSTX_DEMO_ROM
    return KSTX_DEMO_ROM;
#else
    // kstx-run sits at the top of the build tree, and demo/CMakeLists.txt builds into demo/.
    return fs::path(KSTX_RUN_PATH).parent_path() / "demo" / "demo.gbc";
#endif
}

class DemoRom : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(DemoRomPath()))
            GTEST_SKIP() << "the demo cartridge was not built (is sdcc installed?): " << DemoRomPath();
        rom_ = kstx::test::ReadFileBytes(DemoRomPath().string());
        ASSERT_GE(rom_.size(), 0x8000u) << DemoRomPath();
    }

    std::vector<uint8_t> rom_;
};

// --- the header ------------------------------------------------------------------------

TEST_F(DemoRom, HeaderChecksumCoversTitleToVersion)
{
    // The boot program refuses a cartridge whose 0x14D is not this sum over 0x134-0x14C.
    uint8_t sum = 0;
    for (size_t a = 0x134; a <= 0x14C; ++a)
        sum = static_cast<uint8_t>(sum - rom_[a] - 1);
    EXPECT_EQ(rom_[0x14D], sum);
}

TEST_F(DemoRom, GlobalChecksumIsTheSumOfEveryOtherByte)
{
    uint16_t sum = 0;
    for (size_t a = 0; a < rom_.size(); ++a)
        if (a != 0x14E && a != 0x14F)
            sum = static_cast<uint16_t>(sum + rom_[a]);
    EXPECT_EQ((rom_[0x14E] << 8) | rom_[0x14F], sum) << "stored big-endian";
}

TEST_F(DemoRom, DeclaresColourSupportMbc5AndBatteryRam)
{
    EXPECT_EQ(rom_[0x143], 0x80) << "runs on both consoles, with colour on the Game Boy Color";
    EXPECT_EQ(rom_[0x147], 0x1B) << "MBC5 + RAM + battery, so a .sav file is kept";
    EXPECT_EQ(rom_[0x148], 0x00) << "32 KiB of ROM";
    EXPECT_EQ(rom_.size(), 0x8000u) << "the file is exactly as long as the header says";
    EXPECT_EQ(rom_[0x149], 0x02) << "one 8 KiB RAM bank";
}

TEST_F(DemoRom, EntryPointJumpsPastTheHeader)
{
    EXPECT_EQ(rom_[0x100], 0x00) << "nop";
    ASSERT_EQ(rom_[0x101], 0xC3) << "jp";
    const unsigned target = rom_[0x102] | (rom_[0x103] << 8);
    EXPECT_GE(target, 0x150u);
    EXPECT_LT(target, 0x8000u);
}

// --- the program, run by kstx-run ------------------------------------------------------------

std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A folder of its own for each test, holding a copy of the cartridge: the program writes its
// battery save beside the ROM image.
class DemoRun : public DemoRom {
protected:
    void SetUp() override
    {
        DemoRom::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "kstx-demo-" + std::string(info->name()) + "-" + std::to_string(getpid());
        std::replace(name.begin(), name.end(), '/', '-');  // parameterised test names
        dir_ = fs::temp_directory_path() / name;
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteRom(rom_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!dir_.empty())
            fs::remove_all(dir_, ignored);
    }

    void WriteRom(const std::vector<uint8_t>& image) const
    {
        std::ofstream out(Rom(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    fs::path Rom() const { return dir_ / "demo.gbc"; }
    fs::path Save() const { return dir_ / "demo.sav"; }
    fs::path File(const std::string& name) const { return dir_ / name; }

    struct Result {
        int status = -1;
        std::string output;  // standard output and standard error
    };
    // Runs kstx-run on the copy with `arguments` after the ROM name.
    Result RunDemo(const std::string& arguments) const
    {
        const std::string command =
            Quoted(KSTX_RUN_PATH) + " " + Quoted(Rom().string()) + " " + arguments + " 2>&1";
        Result result;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            return result;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            result.output.append(buffer, n);
        const int status = pclose(pipe);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    fs::path dir_;
};

// The title screen takes START from frame 130; a game lasts 30 seconds (about 1770 frames),
// "GAME OVER" shows for 2 seconds, and the title comes back near frame 2030.
// Holding right from frame 150 flies into the first star, which waits straight ahead.
constexpr const char* kCatchFirstStar = "start@130-135,right@150-250";

// Every key and every screen: title, a game with flaps, dashes and catches, game over, the
// title again, and the start of a second game.
constexpr const char* kFullRound =
    "start@130-135,right@150-250,a@200-203,b@215-240,down@215-240,up@300-360,a@330-333,"
    "left@400-470,b@420-430,a@500-505,down@520-600,right@600-700,select@650-655,"
    "up@900-1000,b@950-1000,left@1200-1300,a@1250-1252,start@1400-1405,"
    "start@2100-2105,right@2150-2200";

TEST_F(DemoRun, RaisesNoDebugWarningOnEitherConsole)
{
    // The emulated console starts programs as the colour console (A = 0x11). The copy with
    // `ld a,$01; jr start` at 0100 takes the original console's path through the same code.
    std::vector<uint8_t> monochrome = rom_;
    const int start = rom_[0x102] | (rom_[0x103] << 8);
    ASSERT_LT(start - 0x104, 128) << "the start-up code must be in reach of jr";
    monochrome[0x100] = 0x3E;  // ld a,n
    monochrome[0x101] = 0x01;
    monochrome[0x102] = 0x18;  // jr e
    monochrome[0x103] = static_cast<uint8_t>(start - 0x104);

    const struct {
        const char* console;
        const std::vector<uint8_t>& image;
    } cases[] = {{"colour", rom_}, {"monochrome", monochrome}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.console);
        WriteRom(c.image);
        fs::remove(Save());
        const Result run = RunDemo("--warnings --frames 2300 --press " + std::string(kFullRound));
        EXPECT_EQ(run.status, 0) << run.output;
    }
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // three bytes a pixel, top row first
};

Picture ReadPicture(const fs::path& path)
{
    Picture picture;
    std::string error;
    EXPECT_TRUE(kstx::ReadPngRgb(path.string(), picture.width, picture.height, picture.rgb, error))
        << error;
    return picture;
}

struct ScreenCase {
    const char* golden;  // below tests/golden
    int frames;
    const char* press;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.golden; }

class DemoScreen : public DemoRun, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(DemoScreen, MatchesReference)
{
    const ScreenCase& c = GetParam();
    const fs::path shot = File("screen.png");
    std::string arguments = "--frames " + std::to_string(c.frames) + " --screenshot " + Quoted(shot.string());
    if (*c.press)
        arguments += " --press " + std::string(c.press);
    const Result run = RunDemo(arguments);
    ASSERT_EQ(run.status, 0) << run.output;

    const fs::path golden = fs::path(KSTX_SOURCE_DIR) / "tests" / "golden" / c.golden;
    const Picture actual = ReadPicture(shot);
    const Picture expected = ReadPicture(golden);
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    int differing = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < actual.rgb.size(); i += 3)
        if (!std::equal(&actual.rgb[i], &actual.rgb[i] + 3, &expected.rgb[i]) && differing++ == 0) {
            firstX = static_cast<int>(i / 3) % actual.width;
            firstY = static_cast<int>(i / 3) / actual.width;
        }
    EXPECT_EQ(differing, 0) << "pixels differ from " << golden << ", the first at (" << firstX << ", "
                            << firstY << "); the screenshot: " << shot;
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoScreen,
    ::testing::Values(
        // The title: the name in colour, the high score of a fresh cartridge, the status bar.
        ScreenCase{"demo-title.png", 120, ""},
        // In flight: the first star caught, A's raised wings and B's dash colours at once,
        // the background scrolled.
        ScreenCase{"demo-play.png", 222, "start@130-135,right@150-250,b@210-240,up@210-240,a@216-218"},
        // Time is up.
        ScreenCase{"demo-game-over.png", 1950, kCatchFirstStar}),
    [](const auto& info) {
        std::string name = info.param.golden;
        name = name.substr(5, name.find('.') - 5);  // "demo-game-over.png" -> "game-over"
        for (char& ch : name)
            if (ch == '-')
                ch = '_';
        return name;
    });

TEST_F(DemoRun, HighScoreSurvivesCloseAndReloadThroughTheSaveFile)
{
    // A fresh cartridge's RAM holds no record: the title shows 000.
    Result title = RunDemo("--frames 120 --screen-text");
    ASSERT_EQ(title.status, 0) << title.output;
    EXPECT_NE(title.output.find("HI SCORE 000"), std::string::npos) << title.output;

    // Catching a star sets a new high score; closing the ROM writes the battery RAM out.
    fs::remove(Save());
    const Result game = RunDemo(std::string("--frames 260 --press ") + kCatchFirstStar);
    ASSERT_EQ(game.status, 0) << game.output;
    ASSERT_TRUE(fs::exists(Save()));
    EXPECT_EQ(fs::file_size(Save()), 8192u) << "one 8 KiB RAM bank";

    title = RunDemo("--frames 120 --screen-text");
    ASSERT_EQ(title.status, 0) << title.output;
    EXPECT_NE(title.output.find("HI SCORE 001"), std::string::npos) << title.output;
}

// --- sound, watched inside the core ----------------------------------------------------------

// Which channel was started (a write of NRx4 with bit 7 set), and in which frame.
struct Trigger {
    int channel;
    int frame;         // as RunFrames counts them, at block ends
    uint64_t clock;    // the machine's clock at the write
};
std::vector<Trigger> gTriggers;
int gFrame = 0;
kstx::WriteFn gForwardWrite = nullptr;

void RecordTrigger(uint16_t address, uint8_t value)
{
    static constexpr uint16_t kNrx4[] = {kstx::kNR14, kstx::kNR24, kstx::kNR34, kstx::kNR44};
    for (int c = 0; c < 4; ++c)
        if (address == kNrx4[c] && (value & kstx::kNrx4Trigger))
            gTriggers.push_back({c + 1, gFrame, kstx::AccessClock()});
    gForwardWrite(address, value);
}

class DemoSound : public kstx::test::TinyRomTest {
protected:
    void SetUp() override
    {
        TinyRomTest::SetUp();
        if (!fs::exists(DemoRomPath()))
            GTEST_SKIP() << "the demo cartridge was not built (is sdcc installed?): " << DemoRomPath();
        Load(kstx::test::ReadFileBytes(DemoRomPath().string()));  // a copy in a temporary folder
        gTriggers.clear();
        gFrame = 0;
        gForwardWrite = kstx::Machine.WriteByteHook;
        kstx::Machine.WriteByteHook = RecordTrigger;
    }
    void TearDown() override
    {
        if (gForwardWrite)
            kstx::Machine.WriteByteHook = gForwardWrite;
        gForwardWrite = nullptr;
        TinyRomTest::TearDown();
    }

    struct Hold {
        int mask, first, last;  // frames, inclusive
    };
    // Runs to frame `end`, as kstx-run does: frames counted at each start of VBlank.
    void RunFrames(int end, const std::vector<Hold>& keys)
    {
        bool inVBlank = kstx::Machine.LcdMode == 1;
        while (gFrame < end) {
            kstx::RunBlock();
            const bool vblank = kstx::Machine.LcdMode == 1;
            if (vblank && !inVBlank) {
                ++gFrame;
                for (const Hold& key : keys) {
                    if (gFrame == key.first)
                        KSTX_KeyDown(key.mask);
                    if (gFrame == key.last + 1)
                        KSTX_KeyUp(key.mask);
                }
            }
            inVBlank = vblank;
        }
    }

    static std::vector<int> FramesOf(int channel, int from, int to)
    {
        std::vector<int> frames;
        for (const Trigger& t : gTriggers)
            if (t.channel == channel && t.frame >= from && t.frame <= to)
                frames.push_back(t.frame);
        return frames;
    }
};

TEST_F(DemoSound, EachChannelHasItsJob)
{
    // START at 130; holding right from 150 meets the first star near frame 186; A at 300 and
    // B at 400 are pressed in open sky.
    RunFrames(450, {{KSTX_BUTTON_START, 130, 135},
                    {KSTX_BUTTON_RIGHT, 150, 250},
                    {KSTX_BUTTON_A, 300, 303},
                    {KSTX_BUTTON_B, 400, 403}});

    EXPECT_TRUE(gTriggers.empty() || gTriggers.front().frame > 130) << "the title screen is silent";
    // Channel 1, the flap chirp: once, right after A.
    const std::vector<int> flap = FramesOf(1, 0, 450);
    ASSERT_EQ(flap.size(), 1u);
    EXPECT_GE(flap[0], 300);
    EXPECT_LE(flap[0], 302);
    // Channel 4, the dash noise: once, right after B.
    const std::vector<int> dash = FramesOf(4, 0, 450);
    ASSERT_EQ(dash.size(), 1u);
    EXPECT_GE(dash[0], 400);
    EXPECT_LE(dash[0], 402);
    // Channel 2, the chime for each caught star: two notes, three frames apart (the game
    // counts four down from the frame of the catch, which counts the first).
    std::vector<uint64_t> chime;
    for (const Trigger& t : gTriggers)
        if (t.channel == 2) chime.push_back(t.clock);
    ASSERT_FALSE(chime.empty());
    ASSERT_EQ(chime.size() % 2, 0u);
    for (size_t i = 0; i < chime.size(); i += 2)
        EXPECT_NEAR(static_cast<double>(chime[i + 1] - chime[i]) / kstx::kFrameClocks, 3.0, 0.01) << "star " << i / 2;
    // Channel 3, the bass line: a note every quarter second through the game, from the timer.
    const std::vector<int> bass = FramesOf(3, 0, 450);
    ASSERT_FALSE(bass.empty());
    EXPECT_LT(bass.front(), 140) << "the music starts with the game";
    const double seconds = (bass.back() - bass.front()) / 59.7;
    EXPECT_NEAR(static_cast<double>(bass.size() - 1), seconds * 4, 1.5);
}

}  // namespace
