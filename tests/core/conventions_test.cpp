// The source-level conventions on tiny ROMs: ld b,b stops like a breakpoint and
// ld d,d posts the text of its message block, each only while switched on.
#include "conventions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_fixture.h"
#include "stopped_rom.h"

namespace kstx {
namespace {

// 0150: ld d,d / jr $015E / dw $6464, $0000 / db "Hello",0,0 / 015E: ld b,b / jr $0150
const std::vector<uint8_t> kMessageLoop = {0x52, 0x18, 0x0B, 0x64, 0x64, 0x00, 0x00, 'H', 'e', 'l',
                                           'l', 'o', 0x00, 0x00, 0x40, 0x18, 0xEF};
constexpr uint16_t kLdBB = 0x015E;

using ConventionsTest = test::StoppedRomTest;

TEST_F(ConventionsTest, LdBBStopsAndLdDDPostsItsTextWhileSwitchedOn) {
    LoadAndStopAtMain(kMessageLoop);
    ClearDebugMessages();
    SetLdBBStops(true);
    SetLdDDMessages(true);
    RunCommand();
    ASSERT_TRUE(RunUntilStopped(1));
    ExpectStoppedAt(kLdBB);
    EXPECT_EQ(StopReason(), "ld b,b at 015E");
    EXPECT_EQ(DebugMessages(), (std::deque<std::string>{"Hello"}));
    RunCommand();
    ASSERT_TRUE(RunUntilStopped(1));
    ExpectStoppedAt(kLdBB);
    EXPECT_EQ(DebugMessages().size(), 2u) << "one message per pass";

    SetLdBBStops(false);
    SetLdDDMessages(false);
    ClearDebugMessages();
    RunCommand();
    EXPECT_FALSE(RunUntilStopped(1)) << "switched off, ld b,b is an instruction like any other";
    EXPECT_TRUE(DebugMessages().empty());
}

TEST_F(ConventionsTest, StepsPostTheMessageOnce) {
    LoadAndStopAtMain(kMessageLoop);
    ClearDebugMessages();
    SetLdDDMessages(true);
    StepCommand();  // the ld d,d
    EXPECT_EQ(DebugMessages(), (std::deque<std::string>{"Hello"}));
    StepCommand();  // the jr over the block
    EXPECT_EQ(Cpu.PC, kLdBB);
    EXPECT_EQ(DebugMessages().size(), 1u);
}

class MessageBlockTest : public test::MachineTest {};

TEST_F(MessageBlockTest, OnlyWholeBlocksAreMessages) {
    struct BlockCase {
        const char* name;
        std::vector<uint8_t> bytes;
        std::optional<std::string> text;
    };
    std::vector<uint8_t> longText = {0x52, 0x18, 0x7F, 0x64, 0x64, 0x00, 0x00};
    longText.resize(longText.size() + 200, 'x');
    const BlockCase cases[] = {
        {"message", {0x52, 0x18, 0x06, 0x64, 0x64, 0x00, 0x00, 'O', 'K', 0x00}, "OK"},
        {"empty text", {0x52, 0x18, 0x05, 0x64, 0x64, 0x00, 0x00, 0x00}, ""},
        {"no zero: the jump ends it", {0x52, 0x18, 0x06, 0x64, 0x64, 0x00, 0x00, 'A', 'B', 'C'}, "AB"},
        {"the longest text", longText, std::string(0x7F - 4, 'x')},
        {"not ld d,d", {0x53, 0x18, 0x06, 0x64, 0x64, 0x00, 0x00, 'O', 'K', 0x00}, std::nullopt},
        {"no jr", {0x52, 0x20, 0x06, 0x64, 0x64, 0x00, 0x00, 'O', 'K', 0x00}, std::nullopt},
        {"other marker", {0x52, 0x18, 0x06, 0x64, 0x65, 0x00, 0x00, 'O', 'K', 0x00}, std::nullopt},
        {"marker flags", {0x52, 0x18, 0x06, 0x64, 0x64, 0x01, 0x00, 'O', 'K', 0x00}, std::nullopt},
        {"jump into the marker", {0x52, 0x18, 0x02, 0x64, 0x64, 0x00, 0x00, 'O', 'K', 0x00}, std::nullopt},
        {"jump back", {0x52, 0x18, 0xFE, 0x64, 0x64, 0x00, 0x00, 'O', 'K', 0x00}, std::nullopt},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Code(c.bytes);
        EXPECT_EQ(MessageAt(kCode), c.text);
    }
}

}  // namespace
}  // namespace kstx
