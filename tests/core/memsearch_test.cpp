// The memory panel's rows and its search, over a 64 KB memory image of the test's own.
#include "memsearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace kstx {
namespace {

uint8_t gImage[0x10000];
uint8_t ReadImage(uint16_t address) { return gImage[address]; }

void Put(uint32_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) gImage[address++ & 0xFFFF] = b;
}

class MemoryImage : public ::testing::Test {
protected:
    void SetUp() override { std::memset(gImage, 0, sizeof gImage); }
};

TEST_F(MemoryImage, RowsShowAddressBytesAndCharacters) {
    Put(0xC000, {'K', 'e', 's', 't', 'r', 'i', 'x', ' '});
    Put(0xC008, {0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF, 0x00, 0x41});

    MemoryRowText row0 = MemoryRowAt(0xC000, 0, ReadImage);
    EXPECT_EQ(row0.address, "00C000");
    EXPECT_EQ(row0.text, "Kestrix ");
    EXPECT_EQ(row0.bytes[0], "4B");
    EXPECT_EQ(row0.bytes[7], "20");

    // Only 20-7F are printable; 7F is shown as itself.
    MemoryRowText row1 = MemoryRowAt(0xC000, 1, ReadImage);
    EXPECT_EQ(row1.address, "00C008");
    EXPECT_EQ(row1.text, std::string(". ~\x7F...A"));
    const char* bytes[] = {"1F", "20", "7E", "7F", "80", "FF", "00", "41"};
    for (int c = 0; c < kMemColumns; ++c) EXPECT_EQ(row1.bytes[c], bytes[c]) << "column " << c;

    EXPECT_EQ(MemoryRowAt(0xC000, 5, ReadImage).address, "00C028");
    EXPECT_EQ(MemoryRowAt(0x00C0, 0, ReadImage).address, "0000C0");
}

TEST_F(MemoryImage, CursorIsNotWrappedButBytesAre) {
    Put(0xFFD0, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7});
    Put(0xFFF8, {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF});
    Put(0x0000, {0x11, 0x22});

    // Page Up at 0000.
    const int32_t cursor = MoveMemoryCursor(0, -kMemPageBytes);
    EXPECT_EQ(cursor, -48);
    MemoryRowText top = MemoryRowAt(cursor, 0, ReadImage);
    EXPECT_EQ(top.address, "FFFFD0");
    EXPECT_EQ(top.bytes[0], "D0");
    EXPECT_EQ(top.bytes[7], "D7");
    MemoryRowText bottom = MemoryRowAt(cursor, 5, ReadImage);
    EXPECT_EQ(bottom.address, "FFFFF8");
    EXPECT_EQ(bottom.bytes[7], "FF");

    // Past FFFF the address keeps counting while the bytes come from 0000 on.
    MemoryRowText past = MemoryRowAt(0xFFF8, 1, ReadImage);
    EXPECT_EQ(past.address, "010000");
    EXPECT_EQ(past.bytes[0], "11");
    EXPECT_EQ(past.bytes[1], "22");
    EXPECT_EQ(MemoryCellAddress(0xFFFF, 0, 1), 0x0000);
    EXPECT_EQ(MemoryCellAddress(-48, 5, 7), 0xFFFF);

    // Only 24 bits of the address are shown, and the cursor itself never overflows.
    EXPECT_EQ(MemoryRowAt(0x12345678, 0, ReadImage).address, "345678");
    EXPECT_EQ(MoveMemoryCursor(INT32_MAX, 8), INT32_MIN + 7);
}

TEST(HexNumber, ReadLikeScanfHex) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    } cases[] = {
        {"1f", 0x1F},           {"  0x10", 0x10},        {"FFFFFFFF", 0xFFFFFFFF},
        {"123456789", 0x23456789}, {"-1", 0xFFFFFFFF},  {"12zz", 0x12},
        {"0xg", 0},             {"+C0", 0xC0},           {"", std::nullopt},
        {"xyz", std::nullopt},  {"  ", std::nullopt},    {"-", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseHexNumber(c.text), c.value) << '"' << c.text << '"';
}

struct SearchCase {
    const char* name;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> memory;
    SearchKind kind;
    std::string text;
    int32_t cursor;
    SearchStatus status;
    int32_t address;
};

TEST_F(MemoryImage, SearchRules) {
    const SearchCase cases[] = {
        {"byte skips the cursor and the byte after it",
         {{0xC000, {0xAB, 0xAB, 0, 0, 0, 0xAB}}}, SearchKind::Byte, "ab", 0xC000,
         SearchStatus::Found, 0xC005},
        {"byte keeps the low 8 bits of the value",
         {{0xC010, {0xCD}}}, SearchKind::Byte, "12CD", 0xC000, SearchStatus::Found, 0xC010},
        {"word only at even addresses",
         {{0xC001, {0x34, 0x12}}, {0xC010, {0x34, 0x12}}}, SearchKind::Word, "1234", 0xBFFE,
         SearchStatus::Found, 0xC010},
        {"word at an odd address alone is not found",
         {{0xC001, {0x34, 0x12}}}, SearchKind::Word, "1234", 0xBFFE, SearchStatus::NotFound, 0},
        {"word start rounds down to even",
         {{0xC002, {0x34, 0x12}}}, SearchKind::Word, "1234", 0xC001, SearchStatus::Found,
         0xC002},
        {"long from FFFE wraps to 0000 and 0001",
         {{0xFFFE, {0x78, 0x56}}, {0x0000, {0x34, 0x12}}}, SearchKind::Long, "12345678", 0xFFFC,
         SearchStatus::Found, 0xFFFE},
        {"long at an odd address is not found",
         {{0xC001, {0x78, 0x56, 0x34, 0x12}}}, SearchKind::Long, "12345678", 0xBFFE,
         SearchStatus::NotFound, 0},
        {"string x,y found in x,x,y at the second x",
         {{0xC100, {'x', 'x', 'y'}}}, SearchKind::String, "xy", 0xC000, SearchStatus::Found,
         0xC101},
        {"string is compared case for case",
         {{0xC100, {'A', 'B'}}, {0xC200, {'a', 'b'}}}, SearchKind::String, "ab", 0xC000,
         SearchStatus::Found, 0xC200},
        {"string must lie wholly below 10000",
         {{0xFFFF, {'q'}}, {0x0000, {'r'}}}, SearchKind::String, "qr", 0xF000,
         SearchStatus::NotFound, 0},
        {"string ending at FFFF is found",
         {{0xFFFE, {'q', 'r'}}}, SearchKind::String, "qr", 0xF000, SearchStatus::Found, 0xFFFE},
        {"empty string matches at the start", {}, SearchKind::String, "", 0xC000,
         SearchStatus::Found, 0xC002},
        {"start is masked to 24 bits, not wrapped to 16",
         {{0x0005, {0x99}}}, SearchKind::Byte, "99", 0x10000, SearchStatus::NotFound, 0},
        {"start wraps from -2 to 0000",
         {{0x0000, {0x99}}}, SearchKind::Byte, "99", -2, SearchStatus::Found, 0x0000},
        {"absent value", {{0xC000, {1, 2, 3}}}, SearchKind::Byte, "4", 0, SearchStatus::NotFound,
         0},
        {"number search without a number", {}, SearchKind::Word, "zz", 0,
         SearchStatus::NotANumber, 0},
        {"string longer than the buffer is refused",
         {{0xC000, std::vector<uint8_t>(256, 'A')}}, SearchKind::String, std::string(256, 'A'),
         0xBFFE, SearchStatus::TextTooLong, 0},
        {"string that fills the buffer is searched",
         {{0xC000, std::vector<uint8_t>(255, 'A')}}, SearchKind::String, std::string(255, 'A'),
         0xBFFE, SearchStatus::Found, 0xC000},
    };
    for (const SearchCase& c : cases) {
        std::memset(gImage, 0, sizeof gImage);
        for (const auto& [address, bytes] : c.memory)
            for (size_t i = 0; i < bytes.size(); ++i) gImage[(address + i) & 0xFFFF] = bytes[i];
        SearchResult r = SearchMemory(c.kind, c.text, c.cursor, ReadImage);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status == SearchStatus::Found) {
            EXPECT_EQ(r.address, c.address) << c.name;
        }
    }
}

TEST_F(MemoryImage, RepeatedSearchContinuesTwoBytesAfterTheLastMatch) {
    Put(0xC010, {0x5A, 0x5A});
    Put(0xC020, {0x5A});
    int32_t cursor = 0xC000;
    std::vector<int32_t> found;
    for (;;) {
        SearchResult r = SearchMemory(SearchKind::Byte, "5A", cursor, ReadImage);
        if (r.status != SearchStatus::Found) break;
        found.push_back(r.address);
        cursor = r.address;  // the panel then starts at the match
    }
    // C011 lies within the two bytes skipped after the match at C010.
    EXPECT_EQ(found, (std::vector<int32_t>{0xC010, 0xC020}));
}

}  // namespace
}  // namespace kstx
