// Screenshots: the PNG writer of kstx-run, and screens of external programs rendered by
// kstx-run and compared pixel for pixel with the golden pictures in tests/golden: the
// final screens of test programs, and the shared homebrew games at their title and in
// play. scripts/retake-goldens retakes the pictures when a change moves them on purpose.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "machine.h"
#include "tools/kstx-run/png.h"

namespace kstx {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class TempDir {
public:
    TempDir() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("kstx-") + info->test_suite_name() + "-" + info->name() +
                           "-" + std::to_string(getpid());
        std::replace(name.begin(), name.end(), '/', '-');  // parameterised test names
        path_ = fs::temp_directory_path() / name;
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

Picture ReadPicture(const std::string& path) {
    Picture picture;
    std::string error;
    EXPECT_TRUE(ReadPngRgb(path, picture.width, picture.height, picture.rgb, error)) << error;
    return picture;
}

// Empty when the pictures are equal; otherwise where they differ.
std::string Differences(const Picture& actual, const Picture& expected) {
    std::ostringstream text;
    if (actual.width != expected.width || actual.height != expected.height) {
        text << "size " << actual.width << "x" << actual.height << ", expected "
             << expected.width << "x" << expected.height;
        return text.str();
    }
    int count = 0, left = actual.width, top = actual.height, right = -1, bottom = -1;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (actual.At(x, y) == expected.At(x, y)) continue;
            if (count++ == 0)
                text << "first difference at (" << x << ", " << y << "): " << actual.At(x, y)
                     << ", expected " << expected.At(x, y) << "; ";
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (count == 0) return "";
    text << count << " pixels differ, within (" << left << ", " << top << ")-(" << right << ", "
         << bottom << ")";
    return text.str();
}

// --- the PNG writer ----------------------------------------------------------------

class LcdPngTest : public ::testing::Test {
protected:
    void SetUp() override { InitStaticValues(); }
    void TearDown() override { InitStaticValues(); }

    static void UseScale(int scale) {
        Machine.LCDScaleFact = scale;
        for (int y = 0; y < 144 * scale; ++y)
            HostRec.RowPointers[y] = HostRec.LcdBitmap + y * 160 * scale;
    }
};

TEST_F(LcdPngTest, WritesEachComponentExpandedToEightBits) {
    const struct {
        uint16_t pixel;
        Rgb rgb;
    } cases[] = {
        {0x7C00, {255, 0, 0}},    // red is bits 10-14
        {0x03E0, {0, 255, 0}},
        {0x001F, {0, 0, 255}},
        {0x4210, {132, 132, 132}},  // 16 -> 16 * 8 + 4
        {0x0C61, {24, 24, 8}},      // 3, 3, 1
        {0x675A, {206, 214, 214}},  // the blank LCD colour
    };
    TempDir dir;
    for (int scale : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        UseScale(scale);
        const int last = 144 * scale - 1;
        for (size_t i = 0; i < std::size(cases); ++i)
            HostRec.RowPointers[last][160 * scale - 1 - i] = cases[i].pixel;

        std::string error;
        const std::string path = dir.File("lcd.png");
        ASSERT_TRUE(WriteLcdPng(path, error)) << error;
        const Picture picture = ReadPicture(path);
        ASSERT_EQ(picture.width, 160 * scale);
        ASSERT_EQ(picture.height, 144 * scale);
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(picture.At(160 * scale - 1 - static_cast<int>(i), last), cases[i].rgb)
                << std::hex << "pixel 0x" << cases[i].pixel;
        EXPECT_EQ(picture.At(0, 0), (Rgb{0, 0, 0}));
    }
}

TEST_F(LcdPngTest, FailuresNameTheFile) {
    UseScale(1);
    TempDir dir;
    const std::string missing = dir.File("no-such-folder/lcd.png");
    std::string error;
    EXPECT_FALSE(WriteLcdPng(missing, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;

    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    error.clear();
    EXPECT_FALSE(ReadPngRgb(missing, w, h, rgb, error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;
}

// --- screens of external programs ----------------------------------------------------

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct GoldenCase {
    const char* rom;     // below the shared folder's roms
    int frames;          // the screenshot is taken at the end of this frame
    const char* press;   // the buttons, as kstx-run --press takes them ("" for none)
    const char* golden;  // below tests/golden
};

void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.rom << ", " << c.frames << " frames" << (*c.press ? ", " : "") << c.press;
}

// Set by scripts/retake-goldens: a picture that differs replaces its golden.
bool Retaking() {
    const char* retake = std::getenv("KSTX_RETAKE_GOLDENS");
    return retake && std::strcmp(retake, "1") == 0;
}

// A program of the shared folder run by kstx-run to a screenshot; skipped without it.
class ProgramScreen : public ::testing::TestWithParam<GoldenCase> {
protected:
    void SetUp() override {
        if (!fs::exists(Rom())) GTEST_SKIP() << "the shared test programs are not here: " << kRoms.string();
    }

    // Runs a copy of the program (battery-backed games write their save beside it) in
    // the temporary folder, and writes its screen at the end into Shot().
    void TakeScreenshot(const char* mode) {
        const GoldenCase& c = GetParam();
        const std::string copy = dir_.File(Rom().filename().string());
        fs::copy_file(Rom(), copy);
        std::string command = Quoted(KSTX_RUN_PATH) + " " + Quoted(copy) + " --mode " + mode +
                              " --frames " + std::to_string(c.frames) + " --screenshot " + Quoted(Shot());
        if (*c.press) command += " --press " + Quoted(c.press);
        const int status = std::system((command + " > /dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << ": status " << status;
    }

    std::string Shot() const { return dir_.File("screen.png"); }

private:
    inline static const fs::path kRoms = fs::path(KSTX_SHARED_DIR) / "roms";
    fs::path Rom() const { return kRoms / GetParam().rom; }

    TempDir dir_;
};

class GoldenScreenshotTest : public ProgramScreen {};

TEST_P(GoldenScreenshotTest, MatchesGolden) {
    const GoldenCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot("accuracy"));
    const std::string shot = Shot();

    const fs::path golden = fs::path(KSTX_SOURCE_DIR) / "tests/golden" / c.golden;
    const std::string differences =
        fs::exists(golden) ? Differences(ReadPicture(shot), ReadPicture(golden)) : "no golden picture yet";
    if (Retaking() && !differences.empty()) {
        fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
        std::printf("retaken: %s (%s)\n", golden.c_str(), differences.c_str());
        return;
    }
    EXPECT_EQ(differences, "") << c.rom << " against " << golden.string()
                               << " (scripts/retake-goldens retakes it when that is meant)";
}

std::string GoldenName(const testing::TestParamInfo<GoldenCase>& info) {
    std::string name = info.param.golden;
    name = name.substr(0, name.rfind('.'));
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// The references hold the verdicts these programs reach on this emulator: cpu_instrs
// reports 02, 03 and 05 (interrupts are taken a few slices after their request, and
// 16-bit additions take their half-carry from bit 3), and instr_timing fails its
// timer check (#2). A change of those verdicts changes the pictures.
INSTANTIATE_TEST_SUITE_P(
    Blargg, GoldenScreenshotTest,
    ::testing::Values(GoldenCase{"blargg/cpu_instrs/cpu_instrs.gb", 3000, "", "cpu_instrs.png"},
                      GoldenCase{"blargg/instr_timing/instr_timing.gb", 300, "", "instr_timing.png"}),
    GoldenName);

// Each shared homebrew game at its title, and in play after scripted buttons: moves made,
// the score or the clock running.
const GoldenCase kTitles[] = {
    {"homebrew/2048gb/2048.gb", 100, "", "2048gb-title.png"},
    {"homebrew/adjustris/adjustris.gb", 150, "", "adjustris-title.png"},
    {"homebrew/geometrix/geometrix.gbc", 90, "", "geometrix-title.png"},
    {"homebrew/porklike-gb/porklike.gb", 400, "", "porklike-gb-title.png"},
    {"homebrew/rebound/Rebound.gbc", 900, "", "rebound-title.png"},
    {"homebrew/snake/snake.gb", 100, "", "snake-title.png"},
    {"homebrew/tobutobugirl/tobu.gb", 1650, "", "tobutobugirl-title.png"},
    {"homebrew/ucity/ucity.gbc", 600, "", "ucity-title.png"},
};
const GoldenCase kPlay[] = {
    // Six slides: two merges, score 16.
    {"homebrew/2048gb/2048.gb", 420,
     "start@120-125,right@180-185,down@220-225,left@260-265,up@300-305,right@340-345,down@380-385",
     "2048gb-play.png"},
    // Two pieces dropped to the left and the right, the third falling.
    {"homebrew/adjustris/adjustris.gb", 450,
     "a@120-125,left@140-141,left@150-151,left@160-161,down@170-300,right@320-321,right@330-331,down@340-420",
     "adjustris-play.png"},
    // Clear Screen mode: a swap that scores, then the cursor moved about.
    {"homebrew/geometrix/geometrix.gbc", 480,
     "a@100-103,a@200-203,down@240-243,a@280-283,left@320-323,a@360-363,up@400-403,a@440-443",
     "geometrix-play.png"},
    // The first floor, after five steps.
    {"homebrew/porklike-gb/porklike.gb", 800,
     "start@420-423,up@560-565,up@590-595,up@620-625,left@650-655,left@680-685,up@710-715",
     "porklike-gb-play.png"},
    // Rolled right up the first slope.
    {"homebrew/rebound/Rebound.gbc", 1300, "start@920-923,right@1100-1220", "rebound-play.png"},
    // The snake turned twice, its timer running.
    {"homebrew/snake/snake.gb", 450, "start@120-123,up@300-303,right@420-423", "snake-play.png"},
    // The first level of the plains, bouncing off the enemies.
    {"homebrew/tobutobugirl/tobu.gb", 2150, "start@1700-1703,a@1850-1853", "tobutobugirl-play.png"},
    // A scenario city a month on, the cursor moved over the sea.
    {"homebrew/ucity/ucity.gbc", 1800,
     "start@620-623,down@680-683,down@700-703,a@720-723,a@800-803,right@950-1010,down@1050-1080",
     "ucity-play.png"},
};
INSTANTIATE_TEST_SUITE_P(HomebrewTitle, GoldenScreenshotTest, ::testing::ValuesIn(kTitles), GoldenName);
INSTANTIATE_TEST_SUITE_P(HomebrewPlay, GoldenScreenshotTest, ::testing::ValuesIn(kPlay), GoldenName);

// The other access mode, which does not lock video memory, may draw some frames
// differently; it must play the same script without the runner failing and show a picture.
class SpeedModeTest : public ProgramScreen {};

TEST_P(SpeedModeTest, PlaysAndShowsAPicture) {
    ASSERT_NO_FATAL_FAILURE(TakeScreenshot("speed"));
    const Picture picture = ReadPicture(Shot());
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
        colours.insert(picture.rgb[i] << 16 | picture.rgb[i + 1] << 8 | picture.rgb[i + 2]);
    EXPECT_GE(colours.size(), 2u) << "a blank screen";
}

INSTANTIATE_TEST_SUITE_P(HomebrewPlay, SpeedModeTest, ::testing::ValuesIn(kPlay), GoldenName);

}  // namespace
}  // namespace kstx
