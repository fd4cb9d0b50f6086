/*
 * Checks the mail text helpers against literal inputs and expected outputs: trimming and removing
 * characters, recognising dotted IPv4 addresses, RFC 2047 encoded words in both directions, the
 * text of an HTML body, mail addresses taken from header text, and Base64 strings. Each test calls
 * the free functions directly and is independent of the others, and table rows stream their input
 * so a failure names the case.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "mail/Arfc822message.h"

namespace {

// TrimCharsLeft strips only leading characters that are in the set, while TrimChars strips both
// ends. A text made only of set characters becomes empty, and an empty removal set leaves the text
// unchanged.
TEST(MessageText, TrimAndRemove)
{
    EXPECT_EQ(TrimCharsLeft("<<a>>", "<>"), "a>>");
    EXPECT_EQ(TrimChars("<<a>>", "<>"), "a");
    EXPECT_EQ(TrimChars("<<>>", "<>"), "");
    EXPECT_EQ(RemoveChars("a-b-c", "-"), "abc");
    EXPECT_EQ(RemoveChars("abc", ""), "abc");
}

TEST(MessageText, IsIpAddress)
{
    // Brackets, surrounding spaces and CRLF are tolerated. An octet of 0 in any place, an octet
    // above 255, a four-digit octet, trailing letters and fewer than four parts are all rejected.
    const struct {
        const char* text;
        bool address;
    } cases[] = {
        {"10.1.1.1", true}, {"[192.168.1.100]", true}, {" 1.2.3.4\r\n", true}, {"255.255.255.255", true},
        {"10.0.0.1", false}, {"1.2.3.0", false}, {"1.2.3", false}, {"a.b.c.d", false}, {"192.168.1.300", false},
        {"192.168.1.100x", false}, {"1.1.1", false}, {"0.1.1.1", false}, {"", false}, {"1111.1.1.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsIpAddress(c.text), c.address) << c.text;
}

TEST(MessageText, Rfc2047Words)
{
    // Pure ASCII passes through unencoded, but a single Latin-1 byte such as 0xE9 turns the whole
    // text into one Q-encoded ISO-8859-1 word.
    EXPECT_EQ(EncodeRfc2047Text("Plain letters"), "Plain letters");
    EXPECT_EQ(EncodeRfc2047Text("caf\xE9"), "=?ISO-8859-1?Q?caf=E9?=");
    // Inside a word a space becomes an underscore, while underscore, question mark and equals
    // sign, which have meaning in Q encoding, are written as =XX escapes.
    EXPECT_EQ(EncodeRfc2047Text("\xE9t\xE9 a_b?=c"), "=?ISO-8859-1?Q?=E9t=E9_a=5Fb=3F=3Dc?=");
    // Header values never carry a raw line end inside a word.
    EXPECT_EQ(EncodeRfc2047Text("\xE9\r\nX-Injected: 1"), "=?ISO-8859-1?Q?=E9=0D=0AX-Injected=3A_1?=");
    // UTF-8 text is labelled so; a long text becomes words of at most 75 characters that are
    // read back as one text, none ending inside a character.
    EXPECT_EQ(EncodeRfc2047Text("caf\xC3\xA9"), "=?UTF-8?Q?caf=C3=A9?=");
    // Sixty repeats of a two-byte character, a space and a three-byte character make 360 bytes,
    // far more than one 75-character word holds, so the encoder has to split.
    std::string longText;
    for (int i = 0; i < 60; ++i)
        longText += "\xC3\xA9 \xE2\x82\xAC";
    const std::string words = EncodeRfc2047Text(longText);
    // Walks the space-separated words: end is the next space or the string's end. Each word must
    // fit in 75 characters and start with the 10-character UTF-8 Q prefix.
    for (size_t start = 0, end; start < words.size(); start = end + 1) {
        end = std::min(words.find(' ', start), words.size());
        EXPECT_LE(end - start, 75u);
        EXPECT_EQ(words.compare(start, 10, "=?UTF-8?Q?"), 0);
    }
    // Decoding what was encoded gives the input back, even for a text that itself looks like an
    // encoded word.
    for (const std::string& text : {std::string("caf\xC3\xA9"), std::string("\xC3\xA9t\xC3\xA9 a_b?=c"),
                                   std::string("=?x?="), longText})
        EXPECT_EQ(DecodeRfc2047Text(EncodeRfc2047Text(text)), text) << text;
    EXPECT_EQ(DecodeRfc2047Text(EncodeRfc2047Text("caf\xE9")), "caf\xC3\xA9"); // other bytes as Latin-1

    // The charset and encoding letter are accepted in lower case, B words are Base64-decoded, Q
    // underscores become spaces, plain text between words stays, and the result is UTF-8.
    EXPECT_EQ(DecodeRfc2047Text("=?ISO-8859-1?Q?a_b?= and =?utf-8?b?w6k=?="), "a b and \xC3\xA9");
    EXPECT_EQ(DecodeRfc2047Text("Re: =?ISO-8859-1?Q?x"), "Re: =?ISO-8859-1?Q?x"); // no end: kept as written
    // A word that is not well formed is kept as written rather than dropped.
    EXPECT_EQ(DecodeRfc2047Text("=?broken"), "=?broken");
    EXPECT_EQ(DecodeRfc2047Text("plain"), "plain");
}

TEST(MessageText, ExtractHtmlText)
{
    // With true and no body element the result is empty. With a body, only its content counts: br
    // gives one CRLF and p gives two, other tags vanish, source line ends are dropped and entities
    // stay undecoded. With false, text with no body still yields its text without tags.
    EXPECT_EQ(ExtractHtmlText("<html><p>no body</p></html>", true), "");
    EXPECT_EQ(ExtractHtmlText("<head>t</head><BODY bgcolor=x>a<br>b<p>c\r\n<b>d</b>&amp;</body>after", true),
              "a\r\nb\r\n\r\ncd&amp;");
    EXPECT_EQ(ExtractHtmlText("x<i>y</i>", false), "xy");
}

TEST(MessageText, ExtractMailAddresses)
{
    // The list accumulates across calls, and an address already present in another letter case is
    // not added again. Text puts a CRLF after each entry.
    TStringList list;
    ExtractMailAddresses("John Doe <john@example.org>, jane@example.org", list);
    ExtractMailAddresses("JOHN@example.org", list);
    EXPECT_EQ(list.Text(), "john@example.org\r\njane@example.org\r\n");
    list.Clear();
    // The delimiter before an address and the last character are not part of it.
    ExtractMailAddresses("Name (a@b.c),x,d@e.f;\"quoted, name\" <g@h.i>", list);
    EXPECT_EQ(list.Text(), "a@b.c\r\nd@e.f\r\ng@h.i\r\n");
    list.Clear();
    // At-signs with no local part or domain yield no entries.
    ExtractMailAddresses("@@ @", list);
    EXPECT_EQ(list.Count(), 0);
}

TEST(MessageText, Base64Strings)
{
    // A full three-byte group has no line end, while a padded final group is followed by CRLF. A
    // length past the text is cut to the text, and a length of zero gives an empty result.
    EXPECT_EQ(EncodeBase64String("abc", 3), "YWJj");
    EXPECT_EQ(EncodeBase64String("ab", 2), "YWI=\r\n");
    EXPECT_EQ(EncodeBase64String("abcdef", 99), "YWJjZGVm"); // cut to the text
    EXPECT_EQ(EncodeBase64String("abc", 0), "");
    // 57 input bytes encode to 76 characters, one full line, followed by CRLF, for 78 characters
    // in all.
    const std::string line = EncodeBase64String(std::string(57, 'q'), 57);
    EXPECT_EQ(line.size(), 78u);
    EXPECT_EQ(line.substr(76), "\r\n");
    EXPECT_EQ(DecodeBase64String("YWI="), "ab");
    // An incomplete group decodes to nothing, line breaks inside the input are skipped, and zero
    // bytes come out as real NUL characters.
    EXPECT_EQ(DecodeBase64String("YW"), "");
    EXPECT_EQ(DecodeBase64String("YW\r\nJj"), "abc");
    EXPECT_EQ(DecodeBase64String("AAAA"), std::string(3, '\0'));
    const std::string big(5000, 'z');
    EXPECT_EQ(DecodeBase64String(EncodeBase64String(big, 5000)), big); // no 2048-byte limit
}

} // namespace
