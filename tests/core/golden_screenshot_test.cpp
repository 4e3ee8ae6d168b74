// Screenshots: the PNG writer of kstx-run, and final screens of external test programs
// rendered by kstx-run and compared pixel for pixel with reference pictures.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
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

// --- final screens of external test programs -----------------------------------------

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct GoldenCase {
    const char* rom;     // below the shared folder
    int frames;          // enough to reach the program's final screen
    const char* golden;  // below tests/golden
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.rom << ", " << c.frames << " frames"; }

class GoldenScreenshotTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenScreenshotTest, FinalScreenMatchesReference) {
    const GoldenCase& c = GetParam();
    const std::string rom = std::string(KSTX_SHARED_DIR) + "/roms/" + c.rom;
    if (!fs::exists(rom)) GTEST_SKIP() << "external test program not found: " << rom;

    TempDir dir;
    const std::string shot = dir.File("screen.png");
    const std::string command = Quoted(KSTX_RUN_PATH) + " " + Quoted(rom) + " --frames " +
                                std::to_string(c.frames) + " --screenshot " + Quoted(shot) +
                                " > /dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << ": status " << status;

    const std::string golden = std::string(KSTX_SOURCE_DIR) + "/tests/golden/" + c.golden;
    const Picture actual = ReadPicture(shot);
    const Picture expected = ReadPicture(golden);
    EXPECT_EQ(Differences(actual, expected), "") << c.rom << " against " << golden;
}

// The references hold the verdicts these programs reach on this emulator: cpu_instrs
// reports 02, 03 and 05 (interrupts are taken a few slices after their request, and
// 16-bit additions take their half-carry from bit 3), and instr_timing fails its
// timer check (#2). A change of those verdicts changes the pictures.
INSTANTIATE_TEST_SUITE_P(
    Blargg, GoldenScreenshotTest,
    ::testing::Values(GoldenCase{"blargg/cpu_instrs/cpu_instrs.gb", 3000, "cpu_instrs.png"},
                      GoldenCase{"blargg/instr_timing/instr_timing.gb", 300, "instr_timing.png"}),
    [](const auto& info) {
        const std::string name = info.param.golden;
        return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace kstx
