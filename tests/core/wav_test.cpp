// kstx-run --wav: the sound of a real program recorded to a WAV file, as long as the
// emulated time it covers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kClocksPerFrame = 70224;
constexpr int kRate = 48000;
constexpr int kBytesPerFrame = 4;  // 16-bit left and right
constexpr int kHeaderBytes = 44;

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

uint32_t Le(const std::vector<uint8_t>& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + i];
    return v;
}

std::string Tag(const std::vector<uint8_t>& d, size_t at) {
    return std::string(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at) + 4);
}

class WavRecording : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("kstx-wav-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A copy in the test's folder of a program below the shared roms folder, so that
    // the battery save it writes lands there; empty when the program is not here.
    fs::path CopyOfSharedRom(const char* rom) const {
        const fs::path shared = fs::path(KSTX_SHARED_DIR) / "roms" / rom;
        if (!fs::exists(shared)) return {};
        const fs::path copy = dir_ / shared.filename();
        fs::copy_file(shared, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    // Runs kstx-run and returns its exit status.
    static int Run(const fs::path& rom, int frames, const fs::path& wav) {
        const std::string command = Quoted(KSTX_RUN_PATH) + " " + Quoted(rom.string()) +
                                    " --frames " + std::to_string(frames) + " --wav " +
                                    Quoted(wav.string()) + " > /dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

struct RecordingCase {
    const char* name;
    const char* rom;  // below the shared roms folder
    int frames;
    size_t minLevels;  // distinct sample values at least: more than silence
};

int16_t Sample(const std::vector<uint8_t>& d, size_t at) { return static_cast<int16_t>(Le(d, at, 2)); }

class WavRecordingTest : public WavRecording,
                         public ::testing::WithParamInterface<RecordingCase> {};

TEST_P(WavRecordingTest, RecordsTheEmulatedTime) {
    const RecordingCase& c = GetParam();
    const fs::path rom = CopyOfSharedRom(c.rom);
    if (rom.empty()) GTEST_SKIP() << "external test program not found: " << c.rom;
    const fs::path wav = dir_ / "out.wav";
    ASSERT_EQ(Run(rom, c.frames, wav), 0);

    std::ifstream in(wav, std::ios::binary);
    const std::vector<uint8_t> d{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GE(d.size(), static_cast<size_t>(kHeaderBytes));
    EXPECT_EQ(Tag(d, 0), "RIFF");
    EXPECT_EQ(Le(d, 4, 4), d.size() - 8);
    EXPECT_EQ(Tag(d, 8), "WAVE");
    EXPECT_EQ(Tag(d, 12), "fmt ");
    EXPECT_EQ(Le(d, 16, 4), 16u);
    EXPECT_EQ(Le(d, 20, 2), 1u) << "PCM";
    EXPECT_EQ(Le(d, 22, 2), 2u) << "stereo";
    EXPECT_EQ(Le(d, 24, 4), static_cast<uint32_t>(kRate));
    EXPECT_EQ(Le(d, 28, 4), static_cast<uint32_t>(kRate * kBytesPerFrame)) << "bytes per second";
    EXPECT_EQ(Le(d, 32, 2), static_cast<uint32_t>(kBytesPerFrame)) << "bytes per frame";
    EXPECT_EQ(Le(d, 34, 2), 16u) << "bits per sample";
    EXPECT_EQ(Tag(d, 36), "data");
    const uint32_t dataBytes = Le(d, 40, 4);
    ASSERT_EQ(dataBytes, d.size() - kHeaderBytes);

    // Every sample made: the run counts VBlanks, which a game that switches its LCD off
    // for a moment moves, so allow a frame's time.
    EXPECT_EQ(dataBytes % kBytesPerFrame, 0u);
    const double frameBytes = double{kBytesPerFrame} * kRate * kClocksPerFrame / 4194304;
    EXPECT_NEAR(dataBytes, c.frames * frameBytes, frameBytes);

    std::set<int16_t> levels;
    for (size_t at = kHeaderBytes; at < d.size(); at += 2) levels.insert(Sample(d, at));
    EXPECT_GE(levels.size(), c.minLevels);
    EXPECT_NE(levels, std::set<int16_t>{0}) << "silence";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WavRecordingTest,
    ::testing::Values(
        RecordingCase{"SoundTestShort", "blargg/dmg_sound/rom_singles/01-registers.gb", 120, 2},
        RecordingCase{"SoundTestLong", "blargg/dmg_sound/rom_singles/01-registers.gb", 600, 2},
        // A game's music: square waves and noise at many levels.
        RecordingCase{"GameMusic", "homebrew/tobutobugirl/tobu.gb", 900, 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WavRecording, UnwritableFileFailsTheRunAndKeepsWhatWasThere) {
    const fs::path rom = CopyOfSharedRom("blargg/dmg_sound/rom_singles/01-registers.gb");
    if (rom.empty()) GTEST_SKIP() << "external test program not found";
    EXPECT_EQ(Run(rom, 10, dir_ / "missing-folder" / "out.wav"), 2);
    EXPECT_FALSE(fs::exists(dir_ / "missing-folder"));
    // A folder in the file's place: the recording cannot be renamed over it.
    fs::create_directories(dir_ / "taken.wav" / "inside");
    EXPECT_EQ(Run(rom, 10, dir_ / "taken.wav"), 2);
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.wav" / "inside"));
    EXPECT_FALSE(fs::exists(dir_ / "taken.wav.tmp"));
    EXPECT_TRUE(fs::exists(fs::path(rom).replace_extension(".sav"))) << "the battery save is still written";
}

}  // namespace
