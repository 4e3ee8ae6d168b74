// Hexadecimal entries of the debugger's dialogs are read as C's %x reads them; text
// without a number is reported, so the value it was meant for stays unchanged.
#include <gtest/gtest.h>

#include "debugger/ui/hexentry.h"

namespace kstx {
namespace {

TEST(ReadHexEntry, ReadsLikePercentX) {
    struct Case {
        const char* text;
        bool number;
        int32_t value;
    };
    const Case cases[] = {
        {"150", true, 0x150},
        {"  c000", true, 0xC000},
        {"0xFF80", true, 0xFF80},
        {"0X1f", true, 0x1F},
        {"+1f", true, 0x1F},
        {"-1", true, -1},
        {"12zz", true, 0x12},          // stops at the first non-digit
        {"0x", true, 0},               // a bare prefix is the number 0
        {"0xg", true, 0},
        {"123456789", true, 0x23456789},  // kept modulo 2^32
        {"", false, 0},
        {"   ", false, 0},
        {"zz", false, 0},
        {"-", false, 0},
        {"x10", false, 0},
    };
    for (const Case& c : cases) {
        int32_t value = 0x5A5A;
        EXPECT_EQ(ReadHexEntry(QString::fromLatin1(c.text), value), c.number) << c.text;
        EXPECT_EQ(value, c.number ? c.value : 0x5A5A) << c.text;
    }
}

}  // namespace
}  // namespace kstx
