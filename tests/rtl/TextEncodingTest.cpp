#include <gtest/gtest.h>

#include <string>

#include "rtl/TextEncoding.h"

namespace {

TEST(TextEncoding, Utf8StaysAndEveryOtherByteIsReadAsWindows1252)
{
    const std::pair<const char*, const char*> cases[] = {
        {"f\xC3\xBCr \xE2\x82\xAC \xF0\x9F\x95\x90", "f\xC3\xBCr \xE2\x82\xAC \xF0\x9F\x95\x90"}, // UTF-8 as it is
        {"f\xFCr \x80", "f\xC3\xBCr \xE2\x82\xAC"},                                               // the old code page
        {"Gr\xDF\x65 f\xC3\xBCr", "Gr\xC3\x9F\x65 f\xC3\xBCr"},       // a stray byte among UTF-8
        {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},                          // a sequence cut short
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                              // an overlong form
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},              // a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"}, // above U+10FFFF
        {"\x81", "\xC2\x81"},                                          // unassigned in Windows-1252
        {"", ""},
    };
    for (const auto& [text, utf8] : cases) {
        EXPECT_EQ(Utf8OrWindows1252ToUtf8(text), utf8) << testing::PrintToString(std::string(text));
        EXPECT_TRUE(IsValidUtf8(Utf8OrWindows1252ToUtf8(text)));
    }
}

} // namespace
