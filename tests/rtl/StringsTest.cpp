/*
 * Tests number parsing and formatting and the string helpers. The IntegerCase table drives
 * TryStrToInt, StrToIntDef and StrToInt together, so all three must agree. Valid text yields the
 * same value from each, and invalid text gives false, the default, or EConvertError respectively.
 * Further tests cover 64-bit parsing, decimal and hex formatting, 1-based Pos and Copy, trimming,
 * and case folding limited to ASCII.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "rtl/Exceptions.h"
#include "rtl/Strings.h"
#include "support/TestHelpers.h"

namespace {

// One table row: the input, whether it parses, and the value expected when it does.
struct IntegerCase {
    const char* text;
    bool valid;
    int32_t value;
};

// Blanks only before the number, one sign, "$"/"0x"/"x" hexadecimal, the 32-bit limits both ways.
const IntegerCase IntegerCases[] = {
    {"0", true, 0},
    {"123", true, 123},
    {"  42", true, 42},
    {"42 ", false, 0},
    {" 42 ", false, 0},
    {"\t42", false, 0},
    {"-17", true, -17},
    {"+17", true, 17},
    {"--1", false, 0},
    {"- 1", false, 0},
    {"0012", true, 12},
    {"$1F", true, 31},
    {"$1f", true, 31},
    {"0x1F", true, 31},
    {"0X1f", true, 31},
    {"x10", true, 16},
    {"X10", true, 16},
    {"-$10", true, -16},
    {"$FFFFFFFF", true, -1},
    {"$80000000", true, INT32_MIN},
    {"$100000000", false, 0},
    {"$", false, 0},
    {"0x", false, 0},
    {"$G", false, 0},
    {"12G", false, 0},
    {"1 2", false, 0},
    {"2147483647", true, INT32_MAX},
    {"2147483648", false, 0},
    {"-2147483648", true, INT32_MIN},
    {"-2147483649", false, 0},
    {"99999999999999999999", false, 0},
    {"", false, 0},
    {"   ", false, 0},
    {"-", false, 0},
    {"1.5", false, 0},
};

TEST(Strings, StrToIntDefFollowsTheClassLibraryRules)
{
    for (const IntegerCase& c : IntegerCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        int32_t value = 777;
        EXPECT_EQ(TryStrToInt(c.text, value), c.valid);
        // No valid row parses to -5, so a wrongly defaulted call shows up. In the table, 32-bit
        // hex wraps into the signed range ("$FFFFFFFF" is -1), while decimal past INT32_MAX fails.
        EXPECT_EQ(StrToIntDef(c.text, -5), c.valid ? c.value : -5);
        if (c.valid)
            EXPECT_EQ(StrToInt(c.text), c.value);
        else
            EXPECT_THROW(StrToInt(c.text), EConvertError);
    }
}

TEST(Strings, StrToIntNamesTheTextInItsError)
{
    EXPECT_EQ(MessageOf<EConvertError>([] { StrToInt("12a"); }), "'12a' is not a valid integer value");
}

TEST(Strings, Int64ConversionHasTheSameRulesOver64Bits)
{
    // A leading blank is accepted, and a trailing one fails below.
    EXPECT_EQ(StrToInt64Def(" 9223372036854775807", 0), INT64_MAX);
    EXPECT_EQ(StrToInt64Def("-9223372036854775808", 0), INT64_MIN);
    EXPECT_EQ(StrToInt64Def("9223372036854775808", 3), 3);
    // 16 hex digits wrap to -1, as 8 digits do for 32 bits.
    EXPECT_EQ(StrToInt64Def("$FFFFFFFFFFFFFFFF", 0), -1);
    EXPECT_EQ(StrToInt64Def("0x100000000", 0), 4294967296);
    EXPECT_EQ(StrToInt64Def("4294967296 ", 3), 3);
}

TEST(Strings, IntToStrAndIntToHex)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    // The second argument is a minimum digit count, padded with zeros. Longer values are not cut,
    // and 0 with 0 digits still gives "0".
    EXPECT_EQ(IntToHex(0x409, 8), "00000409");
    EXPECT_EQ(IntToHex(0xABCDEF, 4), "ABCDEF");
    EXPECT_EQ(IntToHex(0, 0), "0");
}

TEST(Strings, PosAndCopyCountFromOne)
{
    // Pos gives a 1-based index and 0 for a miss or an empty needle.
    EXPECT_EQ(Pos("=", "host=0"), 5);
    EXPECT_EQ(Pos("h", "host=0"), 1);
    EXPECT_EQ(Pos("x", "host=0"), 0);
    EXPECT_EQ(Pos("", "host"), 0);
    EXPECT_EQ(Pos("a", ""), 0);
    // The third argument is a 1-based start. A start past the end or of 0 gives 0.
    EXPECT_EQ(Pos("a", "abab", 2), 3);
    EXPECT_EQ(Pos("a", "abab", 4), 0);
    EXPECT_EQ(Pos("b", "abab", 4), 4);
    EXPECT_EQ(Pos("a", "abab", 5), 0);
    EXPECT_EQ(Pos("a", "abab", 0), 0);

    // An index below 1 counts as 1, so 0 and -3 both give "ho". A count past the end is clipped,
    // and a count of 0 or less gives "".
    EXPECT_EQ(Copy("host=0", 1, 4), "host");
    EXPECT_EQ(Copy("host=0", 6, 100), "0");
    EXPECT_EQ(Copy("host=0", 7, 1), "");
    EXPECT_EQ(Copy("host=0", 0, 2), "ho");
    EXPECT_EQ(Copy("host=0", -3, 2), "ho");
    EXPECT_EQ(Copy("host=0", 2, 0), "");
    EXPECT_EQ(Copy("host=0", 2, -1), "");
    EXPECT_EQ(Copy("", 1, 1), "");
}

TEST(Strings, TrimRemovesBlanksAndControlCharactersOnly)
{
    // Every byte at or below the blank goes from both ends, including tab, CR, LF, \x01 and \x1f.
    // The inner blank stays.
    EXPECT_EQ(Trim(" \t\r\n x y \x01\x1f "), "x y");
    EXPECT_EQ(TrimLeft("\t x "), "x ");
    EXPECT_EQ(TrimRight(" x \r\n"), " x");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim(""), "");
    // Bytes of UTF-8 sequences are above the blank and stay.
    EXPECT_EQ(Trim("\xC3\xA4 "), "\xC3\xA4");
}

TEST(Strings, CaseFunctionsFoldAsciiOnly)
{
    // Only ASCII letters change case, and the other bytes pass through.
    EXPECT_EQ(UpperCase("Ntp-\xC3\xA4z"), "NTP-\xC3\xA4Z");
    EXPECT_EQ(LowerCase("SNTP \xC3\x84"), "sntp \xC3\x84");
    EXPECT_TRUE(SameText("TimeTCP", "timetcp"));
    EXPECT_FALSE(SameText("TimeTCP", "timetc"));
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    // With the shorter string a prefix of the longer, the longer sorts after.
    EXPECT_GT(CompareText("abcd", "ABC"), 0);
    // Letters fold to upper case, so "_" sorts after them.
    EXPECT_GT(CompareText("_", "z"), 0);
    // CompareStr keeps case, and "A" sorts before "a".
    EXPECT_LT(CompareStr("ABC", "abc"), 0);
    EXPECT_EQ(CompareStr("abc", "abc"), 0);
    // Bytes compare unsigned.
    EXPECT_GT(CompareStr("\xC3", "z"), 0);
}

} // namespace
