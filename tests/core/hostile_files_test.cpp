// Files the loader meets outside the ordinary cases: huge and special files,
// unreadable ones, save files that are links to odd places, stale temporary files,
// saves that cannot be written, and the table of the player's saves in hostile
// conditions, each keeping the user's bytes or writing them correctly.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "cartridge.h"
#include "pipe_release.h"
#include "tiny_rom.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;

bool RunningAsRoot() { return geteuid() == 0; }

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
    // No battery save is that large: the file is someone else's, and stays whole.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(Message().find('"' + save + '"'), std::string::npos) << Message();
    EXPECT_NE(Message().find("larger than any battery save"), std::string::npos) << Message();
    KSTX_CloseROM();
    EXPECT_EQ(host.messages.size(), 1u) << "told once";
    EXPECT_EQ(fs::file_size(save), static_cast<uintmax_t>(kHuge));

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

// A save that is, or links to, something other than a file is never read or written:
// the game runs unsaved, the player is told once, and the link stays as it was.
TEST_F(HostileFilesTest, SaveThatIsNoFileIsLeftAlone) {
    const std::string fifo = PathOf("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = PathOf("folder");
    fs::create_directory(folder);
    const struct {
        std::string target;
        const char* kind;
    } cases[] = {
        {"/dev/null", "a device"}, {"/dev/zero", "a device"}, {fifo, "a named pipe"}, {folder, "a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string rom = BatteryRom();
        const std::string save = SavePathFor(rom);
        fs::remove(save);
        fs::create_symlink(c.target, save);
        const fs::file_type typeBefore = fs::status(c.target).type();
        host.ClearRecords();
        {
            PipeRelease guard(fifo);
            KSTX_LoadROM(rom.c_str());
            EXPECT_TRUE(guard.Finish()) << "the save held up the load";
        }
        ASSERT_TRUE(Loaded());
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].caption, "Error");
        EXPECT_NE(Message().find('"' + save + '"'), std::string::npos) << Message();
        EXPECT_NE(Message().find(c.kind), std::string::npos) << Message();
        std::fill(Mem.CartRam.begin(), Mem.CartRam.end(), 0xA7);
        KSTX_CloseROM();
        EXPECT_EQ(host.messages.size(), 1u) << "told once";
        EXPECT_EQ(fs::read_symlink(save), c.target);
        EXPECT_EQ(fs::status(c.target).type(), typeBefore);
        EXPECT_TRUE(fs::is_empty(folder));
        EXPECT_FALSE(fs::exists(c.target + ".tmp"));
    }
}

// A link that points nowhere yet is a save still to be made: it is made where the
// link points, and where that cannot be, the failure is told.
TEST_F(HostileFilesTest, SaveLinkToAFileNotYetThere) {
    const std::string rom = BatteryRom();
    const std::string save = SavePathFor(rom);
    fs::create_directory(PathOf("store"));
    fs::create_symlink("store/new.sav", save);
    KSTX_LoadROM(rom.c_str());
    ASSERT_TRUE(Loaded());
    std::fill(Mem.CartRam.begin(), Mem.CartRam.end(), 0x3D);
    KSTX_CloseROM();
    EXPECT_TRUE(host.messages.empty()) << Message();
    EXPECT_TRUE(fs::is_symlink(save));
    EXPECT_EQ(ReadFileBytes(PathOf("store/new.sav")), std::vector<uint8_t>(0x2000, 0x3D));

    fs::remove(save);
    fs::create_symlink("nowhere/new.sav", save);
    KSTX_LoadROM(rom.c_str());
    ASSERT_TRUE(Loaded());
    EXPECT_TRUE(host.messages.empty()) << Message();
    KSTX_CloseROM();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(Message().find('"' + save + '"'), std::string::npos) << Message();
    EXPECT_TRUE(fs::is_symlink(save));
    EXPECT_FALSE(fs::exists(PathOf("nowhere")));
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


// --- the player's save under hostile conditions ----------------------------------

// What the game leaves in its RAM: unlike any byte the cases' files start with.
std::vector<uint8_t> Played(size_t bytes) {
    std::vector<uint8_t> ram(bytes);
    for (size_t i = 0; i < bytes; ++i) ram[i] = static_cast<uint8_t>(i * 7 + 1);
    return ram;
}

std::vector<uint8_t> Noise(size_t bytes, unsigned seed) {
    std::minstd_rand generator(seed);
    std::vector<uint8_t> noise(bytes);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(generator() >> 8);
    return noise;
}

std::vector<uint8_t> Joined(std::vector<uint8_t> front, const std::vector<uint8_t>& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

// A clock cartridge's trailer in the common form: 1:02:03 on day 4, running, latched
// alike, saved at the recording host's time.
std::vector<uint8_t> ClockTrailerNow() {
    std::vector<uint8_t> trailer;
    for (int copy = 0; copy < 2; ++copy)
        for (uint8_t reg : {3, 2, 1, 4, 0}) trailer.insert(trailer.end(), {reg, 0, 0, 0});
    const uint64_t time = RecordingHost().unixTime;
    for (int i = 0; i < 8; ++i) trailer.push_back(static_cast<uint8_t>(time >> (8 * i)));
    return trailer;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    return {bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to)};
}

unsigned ModeOf(const std::string& path) { return static_cast<unsigned>(fs::status(path).permissions()); }

// One game session: the load, the game filling its RAM, the close.
struct Session {
    std::vector<std::string> messages;
    std::vector<uint8_t> ramAtLoad;
};

struct SaveCase {
    const char* name;
    uint8_t cartType;
    uint8_t ramCode;
    const char* romName;
    bool ordinaryUser;  // played by a user who is not root
    // Makes the files of the case beside the ROM image `rom` (already written).
    std::function<void(const std::string& rom, const std::string& save)> prepare;
    std::function<void(const std::string& rom, const std::string& save, const Session& session)> check;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class HostileSaveTest : public HostileFilesTest, public ::testing::WithParamInterface<SaveCase> {
protected:
    Session Play(const std::string& rom) {
        Session session;
        host.ClearRecords();
        KSTX_LoadROM(rom.c_str());
        if (Loaded()) {
            session.ramAtLoad.assign(Mem.CartRam.begin(), Mem.CartRam.begin() + Mem.CartRamSize);
            const std::vector<uint8_t> played = Played(Mem.CartRamSize);
            std::copy(played.begin(), played.end(), Mem.CartRam.begin());
        } else {
            session.messages.push_back("(not loaded)");
        }
        KSTX_CloseROM();
        for (const RecordedMessage& m : host.messages) session.messages.push_back(m.text);
        return session;
    }

    // Plays in a child process that, when the test runs as root, first becomes the
    // user "nobody". Nullopt when the child cannot drop its privileges.
    std::optional<Session> PlayAsOrdinaryUser(const std::string& rom) {
        fs::permissions(folder_, fs::perms::all);  // so that nobody may work in it
        int out[2];
        if (pipe(out) != 0) return std::nullopt;
        const pid_t child = fork();
        if (child == 0) {
            close(out[0]);
            if (RunningAsRoot() && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(77);
            std::string text;
            for (const std::string& message : Play(rom).messages) text += message + '\n';
            const bool sent = write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            _exit(sent ? 0 : 1);
        }
        close(out[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        Session session;
        for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            session.messages.push_back(text.substr(start, end - start));
        return session;
    }
};

TEST_P(HostileSaveTest, TheUsersBytesAreKeptOrWrittenCorrectly) {
    const SaveCase& c = GetParam();
    const std::string rom = PathOf(c.romName);
    WriteFileBytes(rom, TinyRom(c.cartType, 0x00, c.ramCode).Image());
    const std::string save = SavePathFor(rom);
    c.prepare(rom, save);
    std::optional<Session> session;
    if (c.ordinaryUser) {
        session = PlayAsOrdinaryUser(rom);
        if (!session) GTEST_SKIP() << "running as root, and the test cannot become the user nobody";
    } else {
        session = Play(rom);
    }
    c.check(rom, save, *session);
}

const SaveCase kSaveCases[] = {
    {"UnreadableSave", 0x03, 0x02, "game.gb", true,
     [](const std::string&, const std::string& save) {
         WriteFileBytes(save, Noise(0x2000, 1));
         fs::permissions(save, fs::perms::none);
     },
     [](const std::string&, const std::string& save, const Session& session) {
         ASSERT_EQ(session.messages.size(), 1u) << "told once, at the load";
         EXPECT_NE(session.messages[0].find('"' + save + '"'), std::string::npos) << session.messages[0];
         EXPECT_NE(session.messages[0].find("Permission denied"), std::string::npos) << session.messages[0];
         EXPECT_EQ(ReadFileBytes(save), Noise(0x2000, 1));
         EXPECT_EQ(ModeOf(save), 0u);
     }},
    // The clock takes its trailer over and writes it back, at the same time here.
    {"LongSaveWithAClockTrailer", 0x10, 0x02, "game.gb", false,
     [](const std::string&, const std::string& save) {
         WriteFileBytes(save, Joined(Noise(0x2000, 2), ClockTrailerNow()));
     },
     [](const std::string&, const std::string& save, const Session& session) {
         EXPECT_TRUE(session.messages.empty()) << session.messages[0];
         EXPECT_EQ(session.ramAtLoad, Noise(0x2000, 2)) << "the RAM is read from the save's start";
         EXPECT_EQ(ReadFileBytes(save), Joined(Played(0x2000), ClockTrailerNow()));
     }},
    // Bytes past the RAM that are no clock trailer stay as they are.
    {"LongSaveOfAClockCartridgeWithOtherBytes", 0x10, 0x02, "game.gb", false,
     [](const std::string&, const std::string& save) {
         WriteFileBytes(save, Joined(Noise(0x2000, 2), Noise(20, 3)));
     },
     [](const std::string&, const std::string& save, const Session& session) {
         EXPECT_TRUE(session.messages.empty()) << session.messages[0];
         EXPECT_EQ(ReadFileBytes(save), Joined(Played(0x2000), Noise(20, 3)));
     }},
    {"MegabyteSaveOf2KiBRam", 0x03, 0x01, "game.gb", false,
     [](const std::string&, const std::string& save) { WriteFileBytes(save, Noise(1 << 20, 4)); },
     [](const std::string&, const std::string& save, const Session& session) {
         EXPECT_TRUE(session.messages.empty()) << session.messages[0];
         const std::vector<uint8_t> old = Noise(1 << 20, 4);
         EXPECT_EQ(session.ramAtLoad, Slice(old, 0, 0x800));
         EXPECT_EQ(ReadFileBytes(save), Joined(Played(0x800), Slice(old, 0x800, old.size())));
     }},
    {"ShortSave", 0x03, 0x02, "game.gb", false,
     [](const std::string&, const std::string& save) { WriteFileBytes(save, {1, 2, 3}); },
     [](const std::string&, const std::string& save, const Session& session) {
         EXPECT_TRUE(session.messages.empty()) << session.messages[0];
         EXPECT_EQ(Slice(session.ramAtLoad, 0, 3), (std::vector<uint8_t>{1, 2, 3}));
         EXPECT_EQ(ReadFileBytes(save), Played(0x2000));
     }},
    {"RomNamedSav", 0x03, 0x02, "game.sav", false, [](const std::string&, const std::string&) {},
     [](const std::string& rom, const std::string& save, const Session& session) {
         EXPECT_TRUE(session.messages.empty()) << session.messages[0];
         EXPECT_EQ(save, rom + ".sav");
         EXPECT_EQ(ReadFileBytes(rom), TinyRom(0x03, 0x00, 0x02).Image());
         EXPECT_EQ(ReadFileBytes(save), Played(0x2000));
     }},
    {"SaveIsALink", 0x03, 0x02, "game.gb", false,
     [](const std::string& rom, const std::string& save) {
         const fs::path store = fs::path(rom).parent_path() / "store";
         fs::create_directory(store);
         WriteFileBytes((store / "real.sav").string(), Noise(0x2000, 5));
         fs::create_symlink("store/real.sav", save);
     },
     [](const std::string& rom, const std::string& save, const Session& session) {
         EXPECT_TRUE(session.messages.empty()) << session.messages[0];
         EXPECT_EQ(session.ramAtLoad, Noise(0x2000, 5));
         EXPECT_EQ(fs::read_symlink(save), "store/real.sav") << "the link stays";
         const fs::path store = fs::path(rom).parent_path() / "store";
         EXPECT_EQ(ReadFileBytes((store / "real.sav").string()), Played(0x2000));
         EXPECT_EQ(std::distance(fs::directory_iterator(store), {}), 1) << "no temporary file left";
     }},
    {"SaveLinkedToItsOwnRom", 0x03, 0x02, "game.gb", false,
     [](const std::string& rom, const std::string& save) { fs::create_symlink(rom, save); },
     [](const std::string& rom, const std::string& save, const Session& session) {
         ASSERT_EQ(session.messages.size(), 1u);
         EXPECT_NE(session.messages[0].find("the ROM image itself"), std::string::npos) << session.messages[0];
         EXPECT_EQ(ReadFileBytes(rom), TinyRom(0x03, 0x00, 0x02).Image());
         EXPECT_TRUE(fs::is_symlink(save));
     }},
    {"FileModeAndOwner", 0x03, 0x02, "game.gb", false,
     [](const std::string&, const std::string& save) {
         WriteFileBytes(save, Noise(0x2000, 6));
         fs::permissions(save, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
         // Only root can give the file to someone else.
         if (RunningAsRoot()) {
             ASSERT_EQ(chown(save.c_str(), 65534, 65534), 0);
         }
     },
     [](const std::string&, const std::string& save, const Session& session) {
         EXPECT_TRUE(session.messages.empty()) << session.messages[0];
         EXPECT_EQ(ReadFileBytes(save), Played(0x2000));
         EXPECT_EQ(ModeOf(save), 0640u);
         struct stat st {};
         ASSERT_EQ(stat(save.c_str(), &st), 0);
         EXPECT_EQ(st.st_uid, RunningAsRoot() ? 65534u : geteuid());
         EXPECT_EQ(st.st_gid, RunningAsRoot() ? 65534u : getegid());
     }},
};

INSTANTIATE_TEST_SUITE_P(Saves, HostileSaveTest, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kstx::test
