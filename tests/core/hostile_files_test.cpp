// Files the loader meets outside the ordinary cases: huge and special files,
// unreadable ones, save files that are links to odd places, stale temporary files,
// and saves that cannot be written for reasons other than a folder in the way.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "cartridge.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;

bool RunningAsRoot() { return geteuid() == 0; }

// A loader that opens a pipe with no writer waits for ever. This guard keeps such a
// fault from hanging the suite: if the load has not returned after a while, it
// plays the writer (open and close, so the reader sees the end) and records that.
class PipeRelease {
public:
    explicit PipeRelease(std::string fifo) : fifo_(std::move(fifo)), thread_([this] { Watch(); }) {}
    ~PipeRelease() {
        Finish();
        thread_.join();
    }
    // Says the operation under guard has returned; true when it did so by itself.
    bool Finish() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        return !released_;
    }

private:
    void Watch() {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) return;
        released_ = true;
        while (!done_) {
            const int fd = open(fifo_.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) close(fd);
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; });
        }
    }

    std::string fifo_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

class HostileFilesTest : public TinyRomTest {
protected:
    void SetUp() override {
        TinyRomTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "kstx-hostile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        host.ClearRecords();
    }
    void TearDown() override {
        TinyRomTest::TearDown();
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    // A battery-backed cartridge with 8 KiB of RAM, written into the test's folder.
    std::string BatteryRom(const std::string& name = "game.gb") {
        const std::string path = PathOf(name);
        WriteFileBytes(path, TinyRom(0x03, 0x00, 0x02).Image());
        return path;
    }

    bool Loaded() const { return Machine.RomLoaded != 0; }

    // The first message box's text, or "" when none was shown.
    std::string Message() const { return host.messages.empty() ? "" : host.messages[0].text; }

    fs::path folder_;
};

TEST_F(HostileFilesTest, HugeSparseFilesAreReadOnlyAsFarAsTheHeaderDeclares) {
    constexpr off_t kHuge = off_t{64} << 30;
    const std::string rom = PathOf("huge.gb");
    {
        std::vector<uint8_t> header = TinyRom(0x1B, 0x08, 0x03).Image();
        header.resize(0x150);
        WriteFileBytes(rom, header);
    }
    if (truncate(rom.c_str(), kHuge) != 0) GTEST_SKIP() << "this file system has no 64 GiB sparse files";
    const std::string save = SavePathFor(rom);
    WriteFileBytes(save, {0x5A});
    if (truncate(save.c_str(), kHuge) != 0) GTEST_SKIP() << "this file system has no 64 GiB sparse files";

    KSTX_LoadROM(rom.c_str());
    ASSERT_TRUE(Loaded()) << Message();
    EXPECT_EQ(Mem.RomSize, 0x800000u);
    EXPECT_EQ(Mem.RomImage.size(), 0x800000u) << "the image is the header's size, not the file's";
    EXPECT_EQ(Mem.CartRam[0], 0x5A) << "the save's front is read";
    KSTX_CloseROM();
    EXPECT_EQ(fs::file_size(save), 0x8000u) << "the save is rewritten at the RAM's size";
    EXPECT_TRUE(host.messages.empty()) << Message();

    // A huge file with a size code nobody supports is refused like a small one.
    const std::string refused = PathOf("huge-refused.gb");
    WriteFileBytes(refused, std::vector<uint8_t>(0x150, 0x77));
    ASSERT_EQ(truncate(refused.c_str(), kHuge), 0);
    KSTX_LoadROM(refused.c_str());
    EXPECT_FALSE(Loaded());
    EXPECT_EQ(host.messages.back().text, "Unsupported ROM size");
}

TEST_F(HostileFilesTest, SpecialFilesAndBrokenLinksAreRefusedWithoutWaiting) {
    const std::string fifo = PathOf("pipe.gb");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = PathOf("loop.gb");
    fs::create_symlink(loop, loop);
    const std::string toFolder = PathOf("folder.gb");
    fs::create_symlink(folder_, toFolder);
    const std::string dangling = PathOf("dangling.gb");
    fs::create_symlink(PathOf("nowhere/none.gb"), dangling);

    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null"), loop,
                                    toFolder, dangling, std::string()}) {
        host.ClearRecords();
        PipeRelease guard(fifo);
        KSTX_LoadROM(path.c_str());
        EXPECT_TRUE(guard.Finish()) << "loading '" << path << "' waited for a writer";
        EXPECT_FALSE(Loaded()) << path;
        ASSERT_EQ(host.messages.size(), 1u) << path;
        EXPECT_EQ(host.messages[0].caption, "Error");
        EXPECT_NE(Message().find('"' + path + '"'), std::string::npos) << Message();
    }

    // A link to a good image loads, and its save goes beside the link.
    const std::string link = PathOf("link.gb");
    fs::create_symlink(BatteryRom("real.gb"), link);
    KSTX_LoadROM(link.c_str());
    EXPECT_TRUE(Loaded());
    KSTX_CloseROM();
    EXPECT_TRUE(fs::is_regular_file(PathOf("link.sav")));
}

TEST_F(HostileFilesTest, ImageWithoutReadPermissionIsRefused) {
    if (RunningAsRoot()) GTEST_SKIP() << "root reads a file whatever its permission bits say";
    const std::string rom = BatteryRom();
    fs::permissions(rom, fs::perms::none);
    KSTX_LoadROM(rom.c_str());
    EXPECT_FALSE(Loaded());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(Message().find(rom), std::string::npos);
}

TEST_F(HostileFilesTest, OddNamesLoadAndSaveBesideThemselves) {
    for (const std::string name : {"line\nbreak.gb", "back\\slash.gbc", "-starts-with-dash.gb",
                                   "star*and?mark.gb", ".gb", "trailing-dot."}) {
        const std::string rom = BatteryRom(name);
        KSTX_LoadROM(rom.c_str());
        EXPECT_TRUE(Loaded()) << name;
        Mem.CartRam[0] = 0x3C;
        KSTX_CloseROM();
        const std::string save = SavePathFor(rom);
        EXPECT_EQ(fs::path(save).parent_path(), folder_) << name;
        EXPECT_EQ(ReadFileBytes(save).at(0), 0x3C) << name;
        EXPECT_TRUE(host.messages.empty()) << name << ": " << Message();
    }
}

// A save that is a link to somewhere odd is read only when it is a plain file, and on
// close the link is replaced by a plain file: what it pointed at is never written.
TEST_F(HostileFilesTest, SaveFileLinkedToAnOddPlace) {
    const std::string fifo = PathOf("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = PathOf("folder");
    fs::create_directory(folder);
    struct Case {
        std::string target;
        fs::file_type typeAfter;
    };
    const Case cases[] = {
        {"/dev/null", fs::file_type::character}, {"/dev/zero", fs::file_type::character},
        {fifo, fs::file_type::fifo},             {folder, fs::file_type::directory},
        {PathOf("nowhere/x.sav"), fs::file_type::not_found},
    };
    for (const Case& c : cases) {
        const std::string rom = BatteryRom();
        const std::string save = SavePathFor(rom);
        fs::remove(save);
        fs::create_symlink(c.target, save);
        host.ClearRecords();
        {
            PipeRelease guard(fifo);
            KSTX_LoadROM(rom.c_str());
            EXPECT_TRUE(guard.Finish()) << "the save " << c.target << " held up the load";
        }
        ASSERT_TRUE(Loaded()) << c.target;
        std::fill(Mem.CartRam.begin(), Mem.CartRam.end(), 0xA7);
        KSTX_CloseROM();
        EXPECT_TRUE(host.messages.empty()) << c.target << ": " << Message();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(save))) << c.target;
        EXPECT_EQ(ReadFileBytes(save), std::vector<uint8_t>(0x2000, 0xA7)) << c.target;
        EXPECT_EQ(fs::symlink_status(c.target).type(), c.typeAfter) << c.target;
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

// A temporary file left by a crash, or planted as a link, is never written through:
// the file it points at keeps its contents and the save ends up a plain file.
TEST_F(HostileFilesTest, StaleTemporarySaveLinkIsNotFollowed) {
    const std::string rom = BatteryRom();
    const std::string save = SavePathFor(rom);
    const std::string victim = PathOf("precious.txt");
    WriteFileBytes(victim, {'k', 'e', 'e', 'p'});
    fs::create_symlink(victim, save + ".tmp");

    KSTX_LoadROM(rom.c_str());
    ASSERT_TRUE(Loaded());
    std::fill(Mem.CartRam.begin(), Mem.CartRam.end(), 0x11);
    KSTX_CloseROM();
    EXPECT_TRUE(host.messages.empty()) << Message();
    EXPECT_EQ(ReadFileBytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(save)));
    EXPECT_EQ(ReadFileBytes(save), std::vector<uint8_t>(0x2000, 0x11));
}

// Loads the battery ROM over an existing save, changes the RAM, and closes it in
// conditions where writing must fail: the failure is reported naming the save, and
// the old save stays whole.
class SaveFailureTest : public HostileFilesTest {
protected:
    void LoadOverOldSave() {
        rom_ = BatteryRom();
        save_ = SavePathFor(rom_);
        WriteFileBytes(save_, old_);
        KSTX_LoadROM(rom_.c_str());
        ASSERT_TRUE(Loaded());
        std::fill(Mem.CartRam.begin(), Mem.CartRam.end(), 0xEE);
    }

    void ExpectReportedAndOldSaveKept() {
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Error");
        EXPECT_EQ(host.messages[0].icon, MsgIcon::Error);
        EXPECT_NE(Message().find(save_), std::string::npos) << Message();
        EXPECT_EQ(ReadFileBytes(save_), old_);
        EXPECT_FALSE(fs::exists(save_ + ".tmp"));
    }

    const std::vector<uint8_t> old_ = std::vector<uint8_t>(0x2000, 0x01);
    std::string rom_;
    std::string save_;
};

TEST_F(SaveFailureTest, DiskFullHalfwayThroughTheSave) {
    LoadOverOldSave();
    // A file size limit below the RAM's size fails the write as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 0x1000;
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    KSTX_CloseROM();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    ExpectReportedAndOldSaveKept();
}

TEST_F(SaveFailureTest, FolderRemovedWhileTheGameRan) {
    // As when the removable disk holding the game is pulled.
    fs::create_directory(PathOf("stick"));
    rom_ = PathOf("stick/game.gb");
    WriteFileBytes(rom_, TinyRom(0x03, 0x00, 0x02).Image());
    save_ = SavePathFor(rom_);
    KSTX_LoadROM(rom_.c_str());
    ASSERT_TRUE(Loaded());
    fs::remove_all(PathOf("stick"));
    KSTX_CloseROM();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(Message().find(save_), std::string::npos) << Message();
    EXPECT_FALSE(fs::exists(PathOf("stick"))) << "nothing is recreated in its place";
}

TEST_F(SaveFailureTest, ReadOnlyFolder) {
    LoadOverOldSave();
    if (!RunningAsRoot()) {
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
        KSTX_CloseROM();
        fs::permissions(folder_, fs::perms::owner_all);
        ExpectReportedAndOldSaveKept();
        return;
    }
    // Root writes into any folder whatever its permission bits; an immutable folder
    // refuses even root.
    const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        close(fd);
        GTEST_SKIP() << "running as root on a file system without the immutable attribute: "
                        "no folder here refuses a write";
    }
    const int immutable = flags | FS_IMMUTABLE_FL;
    if (ioctl(fd, FS_IOC_SETFLAGS, &immutable) != 0) {
        close(fd);
        GTEST_SKIP() << "running as root without the right to make a folder immutable: "
                        "no folder here refuses a write";
    }
    KSTX_CloseROM();
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
    ExpectReportedAndOldSaveKept();
}

}  // namespace
}  // namespace kstx::test
