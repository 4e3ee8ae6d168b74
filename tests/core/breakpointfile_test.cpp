// Breakpoints kept per game: their text form both ways, lines that cannot be read, and
// NAME.breakpoints written beside one game and read back when it is loaded again.
#include "breakpointfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "breakpoints.h"
#include "databreak.h"
#include "tiny_rom.h"

namespace kstx {
namespace {

class BreakpointFileTest : public test::TinyRomTest {
protected:
    void TearDown() override {
        KeepBreakpointsPerGame(false);
        TinyRomTest::TearDown();
    }

    static void SetExample() {
        ClearAllBreakpoints();
        std::string error;
        ASSERT_TRUE(ToggleBreakpoint(0x0150));
        ASSERT_TRUE(SetBreakpointCondition(0x0200, "A == 3 && [FF44] >= 90", error)) << error;
        SetBreakpointEnabled(0x0200, false);
        DataBreakpoint watch;
        watch.first = watch.last = 0xFF40;
        watch.kind = AccessKind::Write;
        ASSERT_TRUE(AddDataBreakpoint(watch));
        watch.first = 0xC000;
        watch.last = 0xC0FF;
        watch.kind = AccessKind::Access;
        watch.test = ValueTest::GreaterEqual;
        watch.value = 0x2A;
        watch.enabled = false;
        ASSERT_TRUE(AddDataBreakpoint(watch));
    }

    static constexpr const char* kExampleLines =
        "break 0150 on\n"
        "break 0200 off if A == 3 && [FF44] >= 90\n"
        "watch FF40 write on\n"
        "watch C000-C0FF access off >= 2A\n";
};

TEST_F(BreakpointFileTest, TextHoldsEveryBreakpointAndReadsBack) {
    Load(test::TinyRom());
    SetExample();
    const std::string text = BreakpointFileText();
    ASSERT_EQ(text.substr(0, 1), ";") << "a comment says what the lines mean";
    EXPECT_EQ(text.substr(text.find("\nbreak") + 1), kExampleLines);

    ClearAllBreakpoints();
    int bad = -1;
    ApplyBreakpointFileText(text, bad);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(BreakpointFileText(), text);
    ASSERT_EQ(CodeBreakpoints().size(), 2u);
    EXPECT_FALSE(CodeBreakpoints()[1].enabled);
    EXPECT_TRUE(CodeBreakpoints()[1].conditionError.empty());
    ASSERT_EQ(DataBreakpoints().size(), 2u);
    EXPECT_EQ(DataBreakpoints()[1].test, ValueTest::GreaterEqual);
}

TEST_F(BreakpointFileTest, LinesThatCannotBeReadAreCountedAndLeftOut) {
    Load(test::TinyRom());
    const std::string text =
        "; a comment\n"
        "\n"
        "break 0150 on\r\n"
        "break 0150x on\n"
        "break 0151\n"
        "break 0152 maybe\n"
        "watch FF40 write on\n"
        "watch FF40 scribble on\n"
        "watch 0200-0100 read on\n"
        "watch C000 read on == 100\n"
        "watch C000 read on ~ 10\n"
        "whatever\n";
    int bad = 0;
    ApplyBreakpointFileText(text, bad);
    EXPECT_EQ(bad, 8);
    EXPECT_EQ(CodeBreakpoints().size(), 1u);
    EXPECT_EQ(DataBreakpoints().size(), 1u);
}

TEST_F(BreakpointFileTest, KeptBesideEachGameAndReadBackWithIt) {
    const test::TempRomFile first(test::TinyRom().Image(), "first.gb");
    const test::TempRomFile second(test::TinyRom().Image(), "second.gb");
    const std::string firstFile = BreakpointPathFor(first.Path());
    KeepBreakpointsPerGame(true);
    host.ClearRecords();

    KSTX_LoadROM(first.Path().c_str());
    SetExample();
    ASSERT_EQ(SaveGameBreakpoints(), "");
    ASSERT_TRUE(std::filesystem::exists(firstFile));
    EXPECT_EQ(firstFile.substr(firstFile.size() - 18), "/first.breakpoints");

    KSTX_LoadROM(second.Path().c_str());
    EXPECT_EQ(kstx::Run.BreakpointCount, 0) << "the other game has none";
    EXPECT_TRUE(DataBreakpoints().empty());

    KSTX_LoadROM(first.Path().c_str());
    const std::string text = BreakpointFileText();
    EXPECT_EQ(text.substr(text.find("\nbreak") + 1), kExampleLines);
    EXPECT_TRUE(host.messages.empty());

    // With no breakpoint left the file goes.
    ClearAllBreakpoints();
    ASSERT_EQ(SaveGameBreakpoints(), "");
    EXPECT_FALSE(std::filesystem::exists(firstFile));

    // A damaged file is read as far as it goes, and said so once.
    test::WriteFileBytes(firstFile, {'b', 'r', 'e', 'a', 'k', ' ', '0', '1', '5', '0', ' ', 'o', 'n', '\n', '?', '\n'});
    host.ClearRecords();
    KSTX_LoadROM(first.Path().c_str());
    EXPECT_TRUE(HasBreakpoint(0x0150));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, "Breakpoints");
    EXPECT_NE(host.messages[0].text.find("1 line was not understood"), std::string::npos);
    KSTX_CloseROM();
}

TEST_F(BreakpointFileTest, AFileThatCannotBeWrittenIsReportedAndLosesNothing) {
    const test::TempRomFile rom(test::TinyRom().Image(), "blocked.gb");
    KeepBreakpointsPerGame(true);
    KSTX_LoadROM(rom.Path().c_str());
    ASSERT_TRUE(ToggleBreakpoint(0x0150));
    // A folder in the file's place, with something in it: nothing can replace it.
    const std::filesystem::path blocker = BreakpointPathFor(rom.Path());
    std::filesystem::create_directory(blocker);
    test::WriteFileBytes((blocker / "keep").string(), {1});
    EXPECT_NE(SaveGameBreakpoints(), "");
    EXPECT_TRUE(HasBreakpoint(0x0150)) << "the breakpoints stay set";
    EXPECT_TRUE(std::filesystem::exists(blocker / "keep"));
    EXPECT_FALSE(std::filesystem::exists(blocker.string() + ".tmp")) << "no temporary file left behind";
    KSTX_CloseROM();
}

TEST_F(BreakpointFileTest, WithoutKeepingNothingIsReadOrWritten) {
    const test::TempRomFile rom(test::TinyRom().Image(), "game.gb");
    test::WriteFileBytes(BreakpointPathFor(rom.Path()), {'b', 'r', 'e', 'a', 'k', ' ', '0', '1', '5', '0', ' ', 'o', 'n', '\n'});
    ClearAllBreakpoints();
    KSTX_LoadROM(rom.Path().c_str());
    EXPECT_FALSE(HasBreakpoint(0x0150));
    ASSERT_TRUE(ToggleBreakpoint(0x0300));
    EXPECT_EQ(SaveGameBreakpoints(), "");
    EXPECT_EQ(test::ReadFileBytes(BreakpointPathFor(rom.Path())).size(), 14u) << "left as it was";
    KSTX_CloseROM();
}

}  // namespace
}  // namespace kstx
