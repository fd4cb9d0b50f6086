#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "mail/Arfc822converter.h"
#include "support/TestEnvironment.h"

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
        {TARfc822Converter::DecodeQuotedPrintable("=GH"), "=GH"}, // not an escape: kept as written
        {TARfc822Converter::DecodeQuotedPrintable("soft=\r\nbreak"), "softbreak"},
        {TARfc822Converter::DecodeQuotedPrintable("soft=\n\nline"), "soft\nline"}, // one line end only
        {TARfc822Converter::DecodeQuotedPrintable("end="), "end"},
        {TARfc822Converter::DecodeQuotedPrintable("end=4"), "end=4"},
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

// Header words come out as UTF-8, whatever set they were written in.
TEST(Arfc822converter, HeaderWords)
{
    const struct {
        const char* text;
        std::string decoded;
    } cases[] = {
        {"=?ISO-8859-1?Q?a_b=E9?= rest", "a b\xC3\xA9 rest"},
        {"=?ISO-8859-1?Q?=E9t=E9?=", "\xC3\xA9t\xC3\xA9"}, // the word ends after the encoding
        {"=?windows-1252?Q?=80?= =?KOI8-R?B?8NLJ18XU?=", "\xE2\x82\xAC\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"=?x-unknown?Q?=E9?= =?x-unknown?Q?=C3=A9?=", "\xC3\xA9\xC3\x83\xC2\xA9"}, // unknown set: as Windows-1252
        // Mended: bytes that are not in the set a word names are read as Windows-1252 too.
        {"=?UTF-8?Q?caf=E9?= =?us-ascii?Q?=80?=", "caf\xC3\xA9\xE2\x82\xAC"},
        {"=?UTF-8*en?Q?lang?=", "lang"},
        {"no =? end", "no =? end"},
        {"=??Q?x?=", "=??Q?x?="},
        {"=?UTF-8?X?y?= =?UTF-8?Q", "=?UTF-8?X?y?= =?UTF-8?Q"},
        // Mended: white space between two words is dropped, also a folded line end, but not
        // between a word and plain text; a character split over two words comes out whole.
        {"=?UTF-8?B?w6k=?= =?x?q?y?=", "\xC3\xA9y"},
        {"=?ISO-8859-1?Q?cambia_a_l?=\r\n =?ISO-8859-1?Q?as?=", "cambia a las"},
        {"a =?ISO-8859-1?Q?b?= c", "a b c"},
        {"=?UTF-8?Q?caf?= =?UTF-8?Q?=C3?= =?UTF-8?Q?=A9?=", "caf\xC3\xA9"},
        // Mended: Base64 without its padding loses nothing.
        {"=?UTF-8?B?w6k?= =?UTF-8?B?YWI?= =?UTF-8?b?YQ?=", "\xC3\xA9" "aba"},
        // Mended: an empty word does not end the decoding, and a NUL does not cut the text.
        {"=?UTF-8?Q?" "?= x =?UTF-8?Q?y?=", " x y"},
        {"=?UTF-8?Q?a=00b?= =?UTF-8?Q?c?=", std::string("a\0bc", 4)},
        // Mended: the logical and explicit forms of ISO 8859-6 and 8 are their base set.
        {"=?iso-8859-8-i?B?7uXp?=", "\xD7\x9E\xD7\x95\xD7\x99"},
        {"=?ISO-8859-8-E?Q?=EE=E5=E9?=", "\xD7\x9E\xD7\x95\xD7\x99"},
        {"=?iso-8859-6-i?Q?=C7=E4?= =?ISO_8859-6-E?Q?=C7=E4?=", "\xD8\xA7\xD9\x84\xD8\xA7\xD9\x84"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TARfc822Converter::ConvertCharSet(c.text), c.decoded) << c.text;
        EXPECT_EQ(DecodeHeaderWords(c.text), c.decoded) << c.text;
    }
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
    // A quoted-printable escape, a soft break and a Base64 group split between two writes, and
    // each text written byte by byte with its output taken as it comes.
    const struct {
        TARfc822DataType input;
        std::string text, decoded;
    } cases[] = {
        {rdtQuotedText, "caf=E9 soft=\r\nbreak\r\n", "caf\xE9 softbreak\r\n"},
        {rdtBase64, "YWJjZGVm\r\nZ2g=\r\n", "abcdefgh"},
        {rdtBase64, "YWJjZ\r\nGVmZ2g=\r\n", "abcdefgh"}, // mended: a group may go on on the next line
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
        TARfc822Converter converter(nullptr);
        converter.InputType = c.input;
        converter.OutputType = rdtBinary;
        std::string taken;
        for (const char byte : c.text) {
            converter.Write(std::string(1, byte));
            taken += converter.TakeOutput();
        }
        converter.Close();
        EXPECT_EQ(taken + converter.TakeOutput(), c.decoded) << c.text << " byte by byte";
        EXPECT_EQ(converter.Size(), 0);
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

TEST(Arfc822converter, FilesByDescriptor)
{
    const std::string file = MakeTestFolder("descriptor") + "/data";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string text = TARfc822Converter::EncodeBase64(std::string(5000, 'z'));
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    lseek(fd, 0, SEEK_SET);
    TARfc822Converter converter(nullptr);
    int chunks = 0;
    for (int n; (n = converter.LoadFromFile(fd)) > 0; ++chunks)
        EXPECT_LE(n, 4096);
    EXPECT_EQ(chunks, static_cast<int>((text.size() + 4095) / 4096)); // one chunk per call
    converter.Close();
    ASSERT_EQ(converter.ReadString(), std::string(5000, 'z'));

    ASSERT_EQ(ftruncate(fd, 0), 0);
    lseek(fd, 0, SEEK_SET);
    converter.Seek(1000, soBeginning);
    EXPECT_EQ(converter.SaveToFile(fd), 4000); // from Position to the end
    EXPECT_EQ(converter.Position(), 5000);
    close(fd);
    EXPECT_EQ(ReadFile(file), std::string(4000, 'z'));
    EXPECT_EQ(converter.LoadFromFile(-1), 0);
    converter.Seek(0, soBeginning);
    EXPECT_EQ(converter.SaveToFile(-1), 0); // a write that fails copies nothing
}

} // namespace
