// A battery save survives the program being killed at any moment: a child program
// writes the save over and over and is killed with SIGKILL at random times; after
// each kill the save holds either the old or the new contents, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <thread>

#include "cartridge.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 200;
constexpr size_t kRamSize = 0x8000;  // RAM size code 3

// The generation number a save holds in every 32-bit word, or nullopt when its
// words disagree (a mix of two saves).
std::optional<uint32_t> Generation(const std::vector<uint8_t>& save) {
    uint32_t first = 0;
    std::memcpy(&first, save.data(), 4);
    for (size_t at = 4; at + 4 <= save.size(); at += 4)
        if (std::memcmp(save.data() + at, &first, 4) != 0) return std::nullopt;
    return first;
}

TEST(SaveCrashTest, SaveIsWholeAfterAKillAtAnyMoment) {
    TempRomFile rom(TinyRom(0x1B, 0x00, 0x03).Image(), "stress.gb");  // MBC5, RAM, battery
    const std::string save = SavePathFor(rom.Path());
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    // Up to 40 ms: several rounds of the child, so that kills land in every phase of a write.
    std::uniform_int_distribution<int> delayMicroseconds(0, 40000);

    uint32_t last = 0;
    int midWrite = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        int progress[2];
        ASSERT_EQ(pipe(progress), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(progress[1], STDOUT_FILENO);
            close(progress[0]);
            close(progress[1]);
            execl(KSTX_SAVE_STRESS_PATH, "kstx-save-stress", rom.Path().c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(progress[1]);
        // Time the kill from the child's start of work, however slowly a busy machine
        // starts it; the first kill also waits for one complete save.
        const char awaited = kill == 0 ? 'S' : 'R';
        char seen = 0;
        while (seen != awaited && read(progress[0], &seen, 1) == 1) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        close(progress[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with status " << WEXITSTATUS(status);
        if (fs::exists(save + ".tmp")) ++midWrite;

        if (!fs::exists(save)) {
            ASSERT_EQ(last, 0u) << "a save once written disappeared (kill " << kill << ", seed " << seed << ")";
            continue;
        }
        const std::vector<uint8_t> contents = ReadFileBytes(save);
        ASSERT_EQ(contents.size(), kRamSize) << "truncated save (kill " << kill << ", seed " << seed << ")";
        const std::optional<uint32_t> generation = Generation(contents);
        ASSERT_TRUE(generation) << "two saves mixed (kill " << kill << ", seed " << seed << ")";
        ASSERT_GE(*generation, last) << "an older save came back (kill " << kill << ", seed " << seed << ")";
        last = *generation;
    }
    EXPECT_GT(last, 0u) << "the child never completed a save";
    std::cout << kKills << " kills, " << last << " saves written, " << midWrite
              << " kills left a temporary file behind\n";
}

}  // namespace
}  // namespace kstx::test
