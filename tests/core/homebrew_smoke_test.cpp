// Real games written by others: each one loads, runs for ten seconds of emulated
// time in both access modes without the runner failing, and shows a picture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tiny_rom.h"
#include "tools/kstx-run/png.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;

// Turns each pairing of a game folder and an access mode into one test that runs the emulator as a
// separate process on a copy of the game. The exit status is checked first, then the screenshot
// the process wrote is decoded and its distinct colours are counted. A game that is not there
// skips its tests instead of failing them.
struct Game {
    const char* folder;
    const char* mode;
};

class Homebrew : public ::testing::TestWithParam<Game> {};

TEST_P(Homebrew, RunsAndShowsAPicture) {
    const fs::path folder = fs::path(KSTX_SHARED_DIR) / "roms/homebrew" / GetParam().folder;
    fs::path rom;
    // Iterating a missing folder would throw, so this check lets the test reach the skip below.
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".gb" || entry.path().extension() == ".gbc") rom = entry.path();
    if (rom.empty()) GTEST_SKIP() << "the shared homebrew games are not here: " << folder;

    // The games with a battery write their save beside the image: work on a copy.
    const std::vector<uint8_t> image = ReadFileBytes(rom.string());
    TempRomFile copy(image, rom.filename().string());
    const std::string shot = copy.Path() + ".png";
    const std::string command = std::string("'") + KSTX_RUN_PATH + "' '" + copy.Path() +
                                "' --frames 600 --press start@200-205 --mode " + GetParam().mode +
                                " --screenshot '" + shot + "' > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, so the exit code means something only after a normal
    // exit.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(ReadPngRgb(shot, w, h, rgb, error)) << error;
    std::set<uint32_t> colours;
    // Packs a pixel into one number, so 255, 0, 128 becomes 0xFF0080. Adding to i, not subtracting
    // from the unsigned size, keeps an empty image from wrapping around.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) colours.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    EXPECT_GE(colours.size(), 2u) << "a blank screen after ten seconds";
}

const Game kGames[] = {
    {"2048gb", "accuracy"},       {"2048gb", "speed"},       {"adjustris", "accuracy"},
    {"adjustris", "speed"},       {"geometrix", "accuracy"}, {"geometrix", "speed"},
    {"porklike-gb", "accuracy"},  {"porklike-gb", "speed"},  {"rebound", "accuracy"},
    {"rebound", "speed"},         {"snake", "accuracy"},     {"snake", "speed"},
    {"tobutobugirl", "accuracy"}, {"tobutobugirl", "speed"}, {"ucity", "accuracy"},
    {"ucity", "speed"},
};

INSTANTIATE_TEST_SUITE_P(Games, Homebrew, ::testing::ValuesIn(kGames), [](const auto& info) {
    std::string name = std::string(info.param.folder) + "_" + info.param.mode;
    // Test names must be alphanumeric or underscore: "porklike-gb" with "speed" gives
    // porklike_gb_speed.
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

}  // namespace
}  // namespace kstx::test
