// kstx-run's --save-state and --load-state: a game run to a frame, saved, and taken up
// again in a second run, ends exactly as one run that was never stopped (its screen,
// and its battery RAM); refused images end the run with the core's message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clock_cartridge.h"
#include "run_runner.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;

using Result = RunnerResult;

struct SplitRun {
    const char* name;
    const char* rom;  // below the shared folder's roms; null for the clock cartridge fixture
    int frames;       // of the run never stopped
    int splitAt;      // where the other run is saved and taken up again
    const char* press;       // the buttons of the run never stopped
    const char* pressFirst;  // the same buttons, as far as the split
    const char* pressAfter;  // the rest, counted from the split
};

void PrintTo(const SplitRun& c, std::ostream* os) { *os << c.name; }

// Buttons pressed after the split too, so that the second run plays on from the image
// rather than sitting at a screen that no longer changes.
const SplitRun kSplitRuns[] = {
    {"monochrome_battery_2048", "homebrew/2048gb/2048.gb", 420, 250,
     "start@120-125,right@180-185,down@220-225,left@260-265,up@300-305,right@340-345,down@380-385",
     "start@120-125,right@180-185,down@220-225", "left@10-15,up@50-55,right@90-95,down@130-135"},
    {"monochrome_mbc3_battery_adjustris", "homebrew/adjustris/adjustris.gb", 450, 300,
     "a@120-125,left@140-141,left@150-151,left@160-161,down@170-290,right@320-321,right@330-331,down@340-420",
     "a@120-125,left@140-141,left@150-151,left@160-161,down@170-290", "right@20-21,right@30-31,down@40-120"},
    {"colour_rebound", "homebrew/rebound/Rebound.gbc", 1300, 1000, "start@920-923,right@1100-1220", "start@920-923",
     "right@100-220"},
    {"clock_cartridge", nullptr, 400, 300, "", "", ""},
};

class KstxRunState : public ::testing::TestWithParam<SplitRun> {
protected:
    void SetUp() override {
        const SplitRun& c = GetParam();
        if (c.rom && !fs::exists(SharedRom()))
            GTEST_SKIP() << "the shared test programs are not here: " << SharedRom().string();
    }

    fs::path SharedRom() const { return fs::path(KSTX_SHARED_DIR) / "roms" / GetParam().rom; }

    // A copy of the game in a folder of its own: each run keeps its own battery save.
    std::string GameIn(const std::string& folder) {
        const fs::path dir = temp_.Path() / folder;
        fs::create_directories(dir);
        const SplitRun& c = GetParam();
        const fs::path copy = dir / (c.rom ? SharedRom().filename() : fs::path("clock.gb"));
        if (c.rom) fs::copy_file(SharedRom(), copy);
        else WriteFileBytes(copy.string(), ClockCartridgeImage(true));
        return copy.string();
    }

    std::string File(const std::string& name) const { return (temp_.Path() / name).string(); }

    static std::string Press(const char* script) { return *script ? std::string(" --press ") + Quoted(script) : ""; }

    TempFolder temp_;
};

TEST_P(KstxRunState, ARunTakenUpFromItsStateEndsAsTheRunNeverStopped) {
    const SplitRun& c = GetParam();
    const std::string whole = GameIn("whole"), split = GameIn("split");
    Result r = RunRunner(Quoted(whole) + " --frames " + std::to_string(c.frames) + Press(c.press) +
                         " --screenshot " + Quoted(File("whole.png")));
    ASSERT_EQ(r.status, 0) << r.out;
    r = RunRunner(Quoted(split) + " --frames " + std::to_string(c.splitAt) + Press(c.pressFirst) + " --save-state " +
                  Quoted(File("split.ss0")) + " --screenshot " + Quoted(File("at-split.png")));
    ASSERT_EQ(r.status, 0) << r.out;
    // The battery save the first part left behind is of the split; the image decides.
    r = RunRunner(Quoted(split) + " --load-state " + Quoted(File("split.ss0")) + " --frames " +
                  std::to_string(c.frames - c.splitAt) + Press(c.pressAfter) + " --screenshot " +
                  Quoted(File("split.png")));
    ASSERT_EQ(r.status, 0) << r.out;

    const std::vector<uint8_t> picture = ReadFileBytes(File("whole.png"));
    ASSERT_FALSE(picture.empty());
    EXPECT_NE(picture, ReadFileBytes(File("at-split.png"))) << "the screen changes after the split";
    EXPECT_EQ(picture, ReadFileBytes(File("split.png")));
    // Battery RAM: the same bytes (the trailer after them holds the wall clock's time).
    const std::vector<uint8_t> wholeSave = ReadFileBytes(fs::path(whole).replace_extension(".sav").string());
    const std::vector<uint8_t> splitSave = ReadFileBytes(fs::path(split).replace_extension(".sav").string());
    ASSERT_EQ(wholeSave.size(), splitSave.size());
    const size_t ramBytes = GetParam().rom ? wholeSave.size() : 0x8000;
    EXPECT_TRUE(std::equal(wholeSave.begin(), wholeSave.begin() + ramBytes, splitSave.begin()));
}

INSTANTIATE_TEST_SUITE_P(Games, KstxRunState, ::testing::ValuesIn(kSplitRuns),
                         [](const ::testing::TestParamInfo<SplitRun>& info) { return std::string(info.param.name); });

// A refused image ends the run before its first frame with the core's message and
// status 2; the battery save is left as it was.
TEST(KstxRunStateRefusals, ARefusedImageEndsTheRunWithItsReason) {
    TempFolder temp;
    const std::string clock = (temp.Path() / "clock.gb").string();
    WriteFileBytes(clock, ClockCartridgeImage());
    std::vector<uint8_t> other = ClockCartridgeImage();
    other[0x134] = 'X';  // another title
    const std::string otherRom = (temp.Path() / "other.gb").string();
    WriteFileBytes(otherRom, other);
    const std::string image = (temp.Path() / "clock.ss0").string();
    Result r = RunRunner(Quoted(clock) + " --frames 10 --save-state " + Quoted(image));
    ASSERT_EQ(r.status, 0) << r.out;

    std::vector<uint8_t> cut = ReadFileBytes(image);
    cut.resize(cut.size() / 2);
    const std::string cutImage = (temp.Path() / "cut.ss1").string();
    WriteFileBytes(cutImage, cut);
    const struct {
        std::string rom, image, message;
    } cases[] = {
        {otherRom, image, "it belongs to another game (\"\", checksum 0000; the game loaded is \"X\""},
        {clock, cutImage, "it is cut short"},
        {clock, (temp.Path() / "missing.ss2").string(), "there is no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string save = fs::path(c.rom).replace_extension(".sav").string();
        const std::vector<uint8_t> saveBefore = ReadFileBytes(save);
        r = RunRunner(Quoted(c.rom) + " --load-state " + Quoted(c.image) + " --frames 10");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out.rfind("kstx-run: The state image \"" + c.image + "\" cannot be loaded: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_EQ(ReadFileBytes(save), saveBefore);
    }
    r = RunRunner(Quoted(clock) + " --frames 1 --save-state " + Quoted((temp.Path() / "no" / "such.ss3").string()));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("Could not write the state image"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kstx::test
