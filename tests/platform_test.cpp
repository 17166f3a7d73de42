// Text and number conversion, chance, and code page 437.

#include <gtest/gtest.h>

#include <array>

#include "ui/platform.h"

namespace {

TEST(ValTest, ResultsAndErrorPositions)
{
    struct Case {
        const char* text;
        long value;
        int errorPos;
    };
    // An error position of 0 means success; otherwise it counts from 1 to the character that
    // stopped the reading, or one past the end if the text ran out, as with "$". The value is then
    // 0. Leading blanks are accepted, trailing ones are not. The row of nines fails at its tenth
    // digit, the first that no longer fits in 32 bits.
    const Case cases[] = {
        {"7", 7, 0},     {"07", 7, 0},     {" 7", 7, 0},     {"  43", 43, 0},  {"+5", 5, 0},
        {"-12", -12, 0}, {"$A", 10, 0},    {"$a", 10, 0},    {"$1f", 31, 0},   {"$FF", 255, 0},
        {"", 0, 1},      {"x", 0, 1},      {"7 ", 0, 2},     {"4x", 0, 2},     {"$", 0, 2},
        {"$G", 0, 2},    {"a", 0, 1},      {" ", 0, 2},      {"-", 0, 2},      {"1-", 0, 2},
        {"\x86", 0, 1},  {"99999999999", 0, 10},
    };
    for (const Case& c : cases) {
        ValResult r = Val(c.text);
        EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(r.errorPos, c.errorPos) << '"' << c.text << '"';
    }
    // A text of one character gives its digit's value, 0 for anything else.
    for (int c = 0; c < 256; ++c) {
        // Built by length, so that code 0 is also a text of one character.
        std::string one(1, static_cast<char>(c));
        EXPECT_EQ(Val(one).value, c >= '0' && c <= '9' ? c - '0' : 0) << c;
    }
}

TEST(StrTest, DecimalWithoutPadding)
{
    EXPECT_EQ(Str(0), "0");
    EXPECT_EQ(Str(12), "12");
    EXPECT_EQ(Str(-32768), "-32768");
    // Above the largest signed 16-bit number, so a conversion narrowed to 16 bits would show here.
    EXPECT_EQ(Str(40000), "40000");
}

TEST(UpCaseTest, OnlyTheLettersAToZ)
{
    EXPECT_EQ(UpCase('a'), 'A');
    EXPECT_EQ(UpCase('z'), 'Z');
    EXPECT_EQ(UpCase('Q'), 'Q');
    EXPECT_EQ(UpCase('1'), '1');
    EXPECT_EQ(UpCase(134), 134);  // å stays
    EXPECT_EQ(UpCase(148), 148);  // ö stays
}

TEST(RandomTest, StaysInRangeAndCoversItEvenly)
{
    // With a fixed seed the outcome is the same in each run. 60000 draws over 6 values give 10000
    // each on average, and 400 is a little over four standard deviations.
    SeedRandom(1234);
    std::array<int, 6> counts{};
    for (int i = 0; i < 60000; ++i) {
        int v = Random(6);
        // These must stop the test, because v is used as an index just below.
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 6);
        ++counts[static_cast<std::size_t>(v)];
    }
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
    EXPECT_EQ(Random(1), 0);
    // A limit of zero or less has a defined result of 0.
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-3), 0);
}

TEST(RandomTest, TheSameSeedGivesTheSameNumbers)
{
    SeedRandom(99);
    std::array<int, 20> first{};
    for (int& v : first) v = Random(1000);
    SeedRandom(99);
    for (int v : first) EXPECT_EQ(Random(1000), v);
}

TEST(Cp437Test, SwedishLettersBothWays)
{
    // A hexadecimal escape runs on over any following hexadecimal digit; these work because the
    // next letter is n or r.
    EXPECT_EQ(Utf8ToCp437("länderna"), "l\x84nderna");
    EXPECT_EQ(Utf8ToCp437("från"), "fr\x86n");
    EXPECT_EQ(Utf8ToCp437("ÅÄÖåäö"), "\x8f\x8e\x99\x86\x84\x94");
    EXPECT_EQ(Cp437ToUtf8("Tul tackar f\x94r denna g\x86ng !"), "Tul tackar för denna gång !");
    EXPECT_EQ(Utf8ToCp437("a€b"), "ab");  // no euro sign in code page 437
    // Every byte must survive the way to UTF-8 and back, so no two codes may share a character.
    for (int c = 0; c < 256; ++c) {
        std::string one(1, static_cast<char>(c));
        EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << c;
    }
}

TEST(IoErrorCodeTest, NumbersOfTheRunTimeLibrary)
{
    // The flag decides how ENOENT is reported: 2 without it, 3 with it.
    EXPECT_EQ(IoErrorCode(ENOENT, false), 2);
    EXPECT_EQ(IoErrorCode(ENOENT, true), 3);
    EXPECT_EQ(IoErrorCode(ENOTDIR, true), 3);
    EXPECT_EQ(IoErrorCode(EACCES, true), 5);
    EXPECT_EQ(IoErrorCode(EISDIR, false), 5);
    EXPECT_EQ(IoErrorCode(ENOSPC, true), 101);
    EXPECT_EQ(IoErrorCode(EIO, false), 100);
    EXPECT_EQ(IoErrorCode(ENOMEM, false), 203);
}

}  // namespace
