#include <gtest/gtest.h>

#include "xmllang/Acharset.h"
#include "xmllang/TextEncoding.h"

namespace {

struct Case {
    const char* input;
    const char* expected;
};

TEST(Acharset, EncodeEscapesOnlyTheFourMarkupCharacters)
{
    EXPECT_EQ(EncodeCharEntities("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
    EXPECT_EQ(EncodeCharEntities("x>y"), "x&gt;y");
    EXPECT_EQ(EncodeCharEntities("caf\xC3\xA9 'q'"), "caf\xC3\xA9 'q'"); // named from 160 up, apostrophe: copied
}

TEST(Acharset, DecodeCases)
{
    const Case cases[] = {
        {"&eacute;", "\xC3\xA9"},
        {"&lt;&gt;&quot;", "<>\""},
        {"AT&T", "AT&T"},                               // no ";" within reach
        {"&Amp;x", "&Amp;x"},                           // names are compared with case; unknown kept
        {"&amp;amp;", "&amp;"},                         // one level only
        {"&&amp;", "&&"},                               // the reference starts at the last "&"
        {"Tom&Jerry; friends", "Tom&Jerry; friends"},   // unknown reference kept as written
        {"&;", "&;"},                                   // empty name kept, nothing read past the end
        {"&", "&"},
        {"x&", "x&"},
        {"&apos;", "'"},
        {"&#65;&#x41;&#X42;", "AAB"},
        {"&#9;&#10;&#13;", "\t\n\r"},
        {"&#233;", "\xC3\xA9"},
        {"&#256;&#x416;&#x1F600;", "\xC4\x80\xD0\x96\xF0\x9F\x98\x80"}, // any character the text can hold
        {"&#0;&#xD800;&#x110000;&#;&#x;&#6a;", "&#0;&#xD800;&#x110000;&#;&#x;&#6a;"}, // no character, or malformed
        {"&#00000000000000065;", "A"},                      // ";" 19 places after the "&": seen
        {"&#000000000000000065;&lt;", "&#000000000000000065;<"}, // 20 places: not seen, the rest read on
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeCharEntities(c.input), c.expected) << c.input;
}

TEST(Acharset, EveryLatin1NameDecodesToItsCharacterAndOnlyThose)
{
    int named = 0;
    for (int code = 0; code < 256; ++code) {
        const std::string name = CharEntityName(code);
        if (name.empty())
            continue;
        ++named;
        EXPECT_LE(name.size(), 9u);
        EXPECT_EQ(DecodeCharEntities("&" + name + ";"), CodePointToUtf8(code)) << name;
    }
    EXPECT_EQ(named, 100);
    EXPECT_STREQ(CharEntityName(160), "nbsp");
    EXPECT_STREQ(CharEntityName(215), "times");
    EXPECT_STREQ(CharEntityName(255), "yuml");
    EXPECT_STREQ(CharEntityName(39), "");
}

TEST(Acharset, EncodedTextDecodesBack)
{
    const std::string text = "<a href=\"x&amp;y\"> & \xC3\xA9 &#9;";
    EXPECT_EQ(DecodeCharEntities(EncodeCharEntities(text)), text);
}

TEST(TextEncoding, Latin1AndUtf8)
{
    EXPECT_EQ(Latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9 \xE2\x82\xAC"));
    for (const char* bad : {"\xE9", "\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80"})
        EXPECT_FALSE(IsValidUtf8(bad)) << bad;
    EXPECT_EQ(Utf8OrLatin1("\xE9t\xE9"), "\xC3\xA9t\xC3\xA9");
}

} // namespace
