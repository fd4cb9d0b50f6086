#include <gtest/gtest.h>

#include "mail/Arfc822converter.h"

namespace {

std::string Convert(TARfc822DataType Input, TARfc822DataType Output, const std::string& Data)
{
    TARfc822Converter converter(nullptr);
    converter.InputType = Input;
    converter.OutputType = Output;
    converter.Open();
    converter.Write(Data);
    converter.Close();
    return converter.ReadString();
}

TEST(Arfc822converter, Base64LinesAsTheyFill)
{
    TARfc822Converter converter(nullptr);
    converter.InputType = rdtBinary;
    converter.OutputType = rdtBase64;
    int changes = 0;
    converter.OnChange = [&](TObject*) { ++changes; };
    converter.Open();
    converter.Write(std::string(100, 'x'));
    const std::string first = converter.ReadString();
    EXPECT_EQ(first.size(), 78u);
    EXPECT_EQ(first.substr(76), "\r\n");
    converter.Close();
    const std::string all = converter.ReadString();
    EXPECT_EQ(all.size(), 78u + 62u);
    EXPECT_EQ(all.substr(78 + 56), "eA==\r\n");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(TARfc822Converter::EncodeBase64("abc"), "YWJj");
    EXPECT_EQ(TARfc822Converter::EncodeBase64("ab"), "YWI=\r\n");
}

TEST(Arfc822converter, Codecs)
{
    struct Case {
        std::string actual, expected;
    } cases[] = {
        {TARfc822Converter::DecodeBase64("YQ=="), "a"},
        {TARfc822Converter::DecodeBase64("YWI="), "ab"},
        {TARfc822Converter::DecodeBase64("YW\r\nJj*"), "abc"},
        {TARfc822Converter::DecodeBase64("YW"), ""},
        {TARfc822Converter::UUEncode("0123456789").substr(0, 1), "*"},
        {std::to_string(TARfc822Converter::UUEncode("0123456789").size()), "19"}, // length, 16 characters, CR LF
        {TARfc822Converter::UUDecode(TARfc822Converter::UUEncode("0123456789")), "0123456789"},
        {TARfc822Converter::UUEncode(std::string(3, '\0')), "#````\r\n"},
        {TARfc822Converter::UUDecode("begin 644 x"), ""},
        {TARfc822Converter::UUDecode("M"), ""},                 // a length character and nothing after it
        {TARfc822Converter::DecodeQuotedPrintable("a=3Db"), "a=b"},
        {TARfc822Converter::DecodeQuotedPrintable("a_b"), "a_b"}, // underscores are blanks in header words only
        {TARfc822Converter::DecodeQuotedPrintable("=GH"), "@"},
        {TARfc822Converter::DecodeQuotedPrintable("soft=\r\nbreak"), "softbreak"},
        {TARfc822Converter::DecodeQuotedPrintable("soft=\n\nline"), "soft\nline"}, // one line end only
        {TARfc822Converter::DecodeQuotedPrintable("end="), "end"},
        {TARfc822Converter::DecodeQuotedPrintable("end=4"), "end"},
        {TARfc822Converter::ConvertCharSet("=?ISO-8859-1?Q?a_b=E9?= rest"), "a b\xE9 rest"},
        {TARfc822Converter::ConvertCharSet("=?ISO-8859-1?Q?=E9t=E9?="), "\xE9t\xE9"}, // the word ends after the encoding
        {TARfc822Converter::ConvertCharSet("=?UTF-8?B?w6k=?= =?x?q?y?="), "\xC3\xA9 y"},
        {TARfc822Converter::ConvertCharSet("no =? end"), "no =? end"},
        {TARfc822Converter::ConvertCharSet("=??Q?x?="), "=??Q?x?="},
        {TARfc822Converter::EncodeHtml("  a"), "&nbsp;&nbsp;a"},
        {TARfc822Converter::EncodeHtml("a\n\nb"), "a<p>\r\nb"},
        {TARfc822Converter::EncodeHtml("a\nb \"<&>\"\t"), "a<br>\r\nb &quot;&lt;&amp;&gt;&quot;&nbsp;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
    TARfc822Converter converter(nullptr);
    EXPECT_EQ(converter.EncodeQuotedPrintable("a=b\xE9\r\n"), "a=3Db=E9\r\n");
    converter.MaxLineLength = 4;
    EXPECT_EQ(converter.EncodeQuotedPrintable("abcdef"), "abcd=\r\nef");
}

TEST(Arfc822converter, HtmlDecodingKeepsTheTagStateAcrossLines)
{
    TARfc822Converter converter(nullptr);
    EXPECT_EQ(converter.DecodeHtml("a <b"), "a ");
    EXPECT_EQ(converter.DecodeHtml("hidden> x  y<BR>&LT;&amp;&nbsp;\t"), " x y\r\n<& ");
    EXPECT_EQ(converter.DecodeHtml(" lead<p>"), "lead\r\n\r\n");
}

TEST(Arfc822converter, SplitWritesLoseNothing)
{
    // A quoted-printable escape, a soft break and a Base64 group split between two writes.
    const struct {
        TARfc822DataType input;
        std::string text, decoded;
    } cases[] = {
        {rdtQuotedText, "caf=E9 soft=\r\nbreak\r\n", "caf\xE9 softbreak\r\n"},
        {rdtBase64, "YWJjZGVm\r\nZ2g=\r\n", "abcdefgh"},
        {rdtUuCode, TARfc822Converter::UUEncode("uuencoded"), "uuencoded"},
    };
    for (const auto& c : cases) {
        for (size_t split = 0; split <= c.text.size(); ++split) {
            TARfc822Converter converter(nullptr);
            converter.InputType = c.input;
            converter.OutputType = rdtBinary;
            converter.Write(c.text.substr(0, split));
            converter.Write(c.text.substr(split));
            converter.Close();
            EXPECT_EQ(converter.ReadString(), c.decoded) << c.text << " split at " << split;
        }
    }
}

TEST(Arfc822converter, TypesAndReading)
{
    EXPECT_EQ(Convert(rdtBinary, rdtUnixText, "a\r\nb\nc"), "a\nb\nc");
    EXPECT_EQ(Convert(rdtUnixText, rdtPlainText, "a\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(Convert(rdtBinary, rdtHtml, "x<y"), "x&lt;y");
    EXPECT_EQ(Convert(rdtHtml, rdtPlainText, "a<br>b\r\n"), "a\r\nb");
    EXPECT_EQ(Convert(rdtBinary, rdtPlainText, std::string("a\0b", 3)), std::string("a\0b", 3)); // NUL kept
    EXPECT_EQ(Convert(rdtBinary, rdtQuotedText, std::string("a\0b", 3)), "a=00b");
    EXPECT_EQ(Convert(rdtNone, rdtBinary, "x"), "");
    EXPECT_EQ(Convert(rdtBinary, rdtUuCode, "0123456789"), TARfc822Converter::UUEncode("0123456789"));

    TARfc822Converter converter(nullptr);
    converter.InputType = rdtBinary;
    converter.OutputType = rdtPlainText;
    converter.Write(std::string(30, 'x') + "\r\nsecond\r\n");
    std::string line;
    EXPECT_EQ(converter.ReadLine(line, 10), 9);
    EXPECT_EQ(line, std::string(9, 'x'));
    EXPECT_EQ(converter.ReadLine(line, 100), 6);
    EXPECT_EQ(line, "second");
    EXPECT_EQ(converter.ReadLine(line, 100), 0);
    EXPECT_EQ(converter.Seek(-8, soEnd), 32);
    char buffer[3];
    EXPECT_EQ(converter.Read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "sec");

    converter.InputType = rdtQuotedText;
    EXPECT_EQ(converter.WriteLine("a=\r\nb\r\nc"), 7); // a CR LF after "=" does not end the line
    converter.InputType = rdtUnixText;
    EXPECT_EQ(converter.WriteLine("abc"), 4);       // no end found: its length still counts
    converter.InputType = rdtHtml;
    EXPECT_EQ(converter.WriteLine("ab<p>c<br>"), 5);

    TARfc822Converter closed(nullptr);
    closed.AutoOpen = false;
    EXPECT_EQ(closed.Write("x"), 0);
    EXPECT_EQ(closed.Size(), 0);
}

} // namespace
