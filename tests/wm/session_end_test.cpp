// Nothing is lost at the end of a session: the window program on this test program's
// desktop, with a battery-backed game that writes its RAM at once. SIGTERM ends it
// through its normal close path (battery save and settings written); after SIGKILL
// the save still holds what the game wrote three seconds before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "../core/tiny_rom.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A battery-backed cartridge whose program enables its RAM, adds one to A000, puts
// 'K' in A001 and loops.
std::vector<uint8_t> CountingRom() {
    return TinyRom(0x03, 0x00, 0x02)
        .Place(0x100, {0x3E, 0x0A, 0xEA, 0x00, 0x00,   // ld a,$0A / ld ($0000),a
                       0xFA, 0x00, 0xA0, 0x3C,         // ld a,($A000) / inc a
                       0xEA, 0x00, 0xA0,               // ld ($A000),a
                       0x3E, 'K', 0xEA, 0x01, 0xA0,    // ld a,'K' / ld ($A001),a
                       0x18, 0xFE})                    // jr $
        .Image();
}

class SessionEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString();
        rom_ = folder_ + "/game.gb";
        save_ = folder_ + "/game.sav";
        WriteFileBytes(rom_, CountingRom());
        WriteFileBytes(save_, std::vector<uint8_t>(0x2000, 0));
        fs::create_directory(folder_ + "/run");
        fs::permissions(folder_ + "/run", fs::perms::owner_all);
    }

    void TearDown() override {
        if (running_ > 0) {  // a failed test leaves nothing running
            kill(running_, SIGKILL);
            Ended();
        }
    }

    std::string Settings(const char* application) const {
        return folder_ + "/config/Vantrel/" + application + ".conf";
    }

    // Starts kstx on the game on this program's desktop; returns once the program has
    // loaded the game and stored its version, just before its window shows and the
    // game runs.
    void StartKestrix() {
        fs::remove(Settings("Palorn"));
        const pid_t child = fork();
        if (child == 0) {
            setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
            setenv("XDG_RUNTIME_DIR", (folder_ + "/run").c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            if (!freopen((folder_ + "/kstx.log").c_str(), "a", stdout) ||
                !freopen((folder_ + "/kstx.log").c_str(), "a", stderr))
                _exit(126);
            execl(KSTX_PATH, "kstx", rom_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        running_ = child;
        for (auto waited = 0ms; !fs::exists(Settings("Palorn")) && waited < 30s; waited += 20ms) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                running_ = -1;
                ADD_FAILURE() << "kstx ended at start with status " << status << "\n" << Log();
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    void Signal(int signal) const { kill(running_, signal); }

    // Waits for the program's end: its exit status, or 128 + the signal that ended it.
    int Ended() {
        int status = 0;
        waitpid(running_, &status, 0);
        running_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Log() const { return "kstx's output:\n" + ReadFileString(folder_ + "/kstx.log"); }

    static std::string ReadFileString(const std::string& path) {
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        return {bytes.begin(), bytes.end()};
    }

    QTemporaryDir dir_;
    std::string folder_, rom_, save_;
    pid_t running_ = -1;
};

TEST_F(SessionEndTest, TermClosesNormallyAndAKillLosesNoMoreThanTheLastSeconds) {
    StartKestrix();
    ASSERT_TRUE(fs::exists(Settings("Palorn"))) << "kstx did not start\n" << Log();
    std::this_thread::sleep_for(1s);  // the game writes its RAM in its first frame
    Signal(SIGTERM);
    EXPECT_EQ(Ended(), 0) << "not ended through the close path\n" << Log();
    std::vector<uint8_t> save = ReadFileBytes(save_);
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 1);
    EXPECT_EQ(save[1], 'K');
    EXPECT_TRUE(fs::is_regular_file(Settings("KSTX"))) << "the settings were not written";

    StartKestrix();
    ASSERT_TRUE(fs::exists(Settings("Palorn"))) << "kstx did not start again\n" << Log();
    std::this_thread::sleep_for(3s);  // the game's write comes just after this start
    Signal(SIGKILL);
    EXPECT_EQ(Ended(), 128 + SIGKILL);
    save = ReadFileBytes(save_);
    ASSERT_EQ(save.size(), 0x2000u);
    EXPECT_EQ(save[0], 2) << "the game's write three seconds before the kill was lost";
    EXPECT_FALSE(fs::exists(save_ + ".tmp"));
}

}  // namespace
}  // namespace kstx::test
