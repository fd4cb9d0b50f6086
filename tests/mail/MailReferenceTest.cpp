// The codecs against Python's standard library and sharutils' uuencode, on seeded random data.

#include <gtest/gtest.h>

#include <random>

#include "mail/Arfc822converter.h"
#include "mail/Arfc822message.h"
#include "mail/ReferenceScript.h"
#include "os/Charsets.h"
#include "rtl/Streams.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"

namespace {

// Runs the operations through the codec script; one result per request.
std::vector<std::string> Reference(const std::vector<std::pair<std::string, std::string>>& Requests)
{
    // The script returns each result as hex, and here it is turned back into bytes; results come
    // back in the order of the requests.
    std::vector<std::string> results = RunReference("reference_codecs.py", Requests);
    for (std::string& result : results)
        result = Unhex(result);
    return results;
}

// A fresh converter handles the whole input in one pass: it writes the input, closes, then reads
// all the output as one string.
std::string Convert(TARfc822DataType Input, TARfc822DataType Output, const std::string& Data)
{
    TARfc822Converter converter(nullptr);
    converter.InputType = Input;
    converter.OutputType = Output;
    converter.Write(Data);
    converter.Close();
    return converter.ReadString();
}

class Random {
public:
    explicit Random(unsigned Seed) : engine_(Seed) {}
    size_t Pick(size_t Count) { return std::uniform_int_distribution<size_t>(0, Count - 1)(engine_); }
    std::string Blob(size_t MaxSize)
    {
        // The size runs from 0 to MaxSize inclusive, so empty blobs are tested too.
        std::string s(Pick(MaxSize + 1), '\0');
        for (char& c : s)
            c = static_cast<char>(Pick(256));
        return s;
    }
    // Printable ASCII and Latin-1 letters with blanks, tabs and CR LF line ends.
    std::string Text(size_t MaxSize)
    {
        // The blank appears twice, so it is drawn more often than the other extra characters.
        static const std::string extra = "=_?\t  \xE9\xFC\xDF\xA0";
        std::string s;
        for (size_t n = Pick(MaxSize + 1); s.size() < n;) {
            // On average, 1 draw in 20 adds CR LF, 3 in 20 add one of the extra characters, and 16
            // in 20 add a printable ASCII byte from 33 to 126. A CR LF can push the text one byte
            // past n.
            const size_t kind = Pick(20);
            if (kind == 0)
                s += "\r\n";
            else if (kind < 4)
                s += extra[Pick(extra.size())];
            else
                s += static_cast<char>(33 + Pick(94));
        }
        return s;
    }

private:
    std::mt19937 engine_;
};

// Each round sends four requests, so its results are found at 4*i to 4*i+3.
constexpr int Count = 100;

// A header value: no line ends, at most 200 characters.
std::string Header(const std::string& Text)
{
    std::string s;
    // The text is cut to 200 bytes before line ends are dropped, so a header can come out shorter
    // than 200.
    for (const char c : Text.substr(0, 200))
        if (c != '\r' && c != '\n')
            s += c;
    return s;
}

TEST(MailReference, Base64AndUuencodeBothWays)
{
    Random random(28);
    std::vector<std::string> blobs;
    std::vector<std::pair<std::string, std::string>> requests;
    for (int i = 0; i < Count; ++i) {
        blobs.push_back(random.Blob(5000));
        // The four requests follow a fixed order: our Base64 for Python to decode, the blob for it
        // to encode, then the same pair for uuencode. The checks below index by that order.
        requests.push_back({"b64dec", Convert(rdtBinary, rdtBase64, blobs.back())});
        requests.push_back({"b64enc", blobs.back()});
        requests.push_back({"uudec", Convert(rdtBinary, rdtUuCode, blobs.back())});
        requests.push_back({"uuenc", blobs.back()});
    }
    const std::vector<std::string> theirs = Reference(requests);
    for (int i = 0; i < Count; ++i) {
        EXPECT_EQ(theirs[4 * i], blobs[i]) << "our Base64, blob " << i;
        EXPECT_EQ(Convert(rdtBase64, rdtBinary, theirs[4 * i + 1]), blobs[i]) << "their Base64, blob " << i;
        EXPECT_EQ(DecodeBase64String(theirs[4 * i + 1]), blobs[i]) << i;
        EXPECT_EQ(theirs[4 * i + 2], blobs[i]) << "our uuencode, blob " << i;
        std::string lines = theirs[4 * i + 3];
        // Each bare LF becomes CR LF, and the search resumes two places on, past the inserted LF.
        // In "a\nb", the LF at 1 becomes "\r\n", and the next search starts at 3.
        for (size_t lf = lines.find('\n'); lf != std::string::npos; lf = lines.find('\n', lf + 2))
            lines.replace(lf, 1, "\r\n");
        EXPECT_EQ(Convert(rdtUuCode, rdtBinary, lines), blobs[i]) << "their uuencode, blob " << i;
    }
}

TEST(MailReference, SharutilsUuencodeDecodes)
{
    const std::string folder = MakeTestFolder("uuencode");
    Random random(29);
    for (int i = 0; i < 20; ++i) {
        const std::string blob = random.Blob(5000);
        TMemoryStream stream;
        stream.Write(blob.data(), blob.size());
        stream.SaveToFile(folder + "/blob");
        // uuencode writes to standard output, with "blob" as the name on its begin line.
        const TCommandResult result = RunCommand({"uuencode", folder + "/blob", "blob"});
        ASSERT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(Convert(rdtUuCode, rdtBinary, result.Out), blob) << i; // "begin" and "end" lines give nothing
    }
}

TEST(MailReference, QuotedPrintableAndHeaderWordsBothWays)
{
    Random random(30);
    std::vector<std::string> texts;
    std::vector<std::pair<std::string, std::string>> requests;
    TARfc822Converter converter(nullptr);
    for (int i = 0; i < Count; ++i) {
        texts.push_back(random.Text(3000));
        requests.push_back({"qpdec", Convert(rdtBinary, rdtQuotedText, texts.back())});
        requests.push_back({"qpenc", texts.back()});
        const std::string header = Header(texts.back());
        requests.push_back({"hdrdec", EncodeRfc2047Text(header)});
        requests.push_back({"hdrenc", header});
    }
    const std::vector<std::string> theirs = Reference(requests);
    for (int i = 0; i < Count; ++i) {
        EXPECT_EQ(theirs[4 * i], texts[i]) << "our quoted-printable, text " << i;
        EXPECT_EQ(Convert(rdtQuotedText, rdtBinary, theirs[4 * i + 1]), texts[i]) << "their quoted-printable " << i;
        const std::string header = Header(texts[i]);
        EXPECT_EQ(theirs[4 * i + 2], header) << "our header word " << i;
        std::string utf8;
        // DecodeRfc2047Text is compared with UTF-8, so the header's Latin-1 bytes are converted
        // first.
        ASSERT_TRUE(CharsetToUtf8("ISO-8859-1", header, utf8));
        EXPECT_EQ(DecodeRfc2047Text(theirs[4 * i + 3]), utf8) << "their header word " << i;
    }
}

// Random damage through every decoder: they end cleanly and their output stays bounded by the
// input. The sanitizer build runs many more rounds (TIKKORA_MUTATIONS).
TEST(MailReference, MutatedInputsAreDecodedSafely)
{
    const char* env = std::getenv("TIKKORA_MUTATIONS");
    // With the variable unset, 20000 rounds run. A value atoi cannot read gives 0 rounds.
    const int rounds = env != nullptr ? std::atoi(env) : 20000;
    Random random(31);
    // There is one seed for each decoder or parser family, so the edits land in text those parsers
    // actually read.
    const std::string seeds[] = {
        Convert(rdtBinary, rdtBase64, random.Blob(200)), Convert(rdtBinary, rdtUuCode, random.Blob(200)),
        Convert(rdtBinary, rdtQuotedText, random.Text(200)), EncodeRfc2047Text(random.Text(100)) + " x =?a?B?YQ==?=",
        "<html><body>a<br>b<p>&amp;<i>c</i></body></html>",
        "from a.example ([192.168.2.7]) by mx with ESMTP for <u@x>; Mon, 05 Feb 2001 13:05:09 +0100",
        "\"Doe, Jane\" <jane@example.org> (c), <@r:x@y.z>, 5-Feb-2001 13:05:09 -0130",
        "multipart/mixed; boundary=\"b\"; name=\"=?ISO-8859-1?Q?a=E9?=\"; filename=x"};
    // The characters that mean something to some decoder. sizeof minus one leaves out the
    // terminating NUL.
    static const char specials[] = "=?_<>&;@\r\n`M \"QB";
    TARfc822Converter converter(nullptr);
    for (int round = 0; round < rounds; ++round) {
        std::string text = seeds[round % std::size(seeds)];
        // There are one to four edits, and they stop early if erasing has emptied the text.
        for (size_t edits = 1 + random.Pick(4); edits > 0 && !text.empty(); --edits) {
            const size_t at = random.Pick(text.size());
            switch (random.Pick(3)) {
            case 0: text[at] = specials[random.Pick(sizeof specials - 1)]; break;
            case 1: text.erase(at, 1 + random.Pick(6)); break;
            case 2: text.insert(at, 1, static_cast<char>(random.Pick(256))); break;
            }
        }
        // Each decoder's output must stay within four times the input plus 16 bytes. A full
        // conversion is allowed twice that.
        const size_t bound = 4 * text.size() + 16;
        EXPECT_LE(TARfc822Converter::DecodeBase64(text).size(), bound);
        EXPECT_LE(TARfc822Converter::UUDecode(text).size(), bound);
        EXPECT_LE(TARfc822Converter::DecodeQuotedPrintable(text).size(), bound);
        EXPECT_LE(TARfc822Converter::ConvertCharSet(text).size(), bound);
        EXPECT_LE(DecodeRfc2047Text(text).size(), bound);
        EXPECT_LE(converter.DecodeHtml(text).size(), bound);
        EXPECT_LE(ExtractHtmlText(text, round % 2 == 0).size(), bound);
        TStringList addresses;
        ExtractMailAddresses(text, addresses);
        IsIpAddress(text);
        for (const TARfc822DataType input : {rdtBase64, rdtUuCode, rdtQuotedText, rdtHtml})
            EXPECT_LE(Convert(input, rdtPlainText, text).size(), 2 * bound);
        // The header parsers.
        TARfc822DateTime date;
        date.SetRfc822Date(text);
        date.SetRfc2060Date(text);
        date.GetDateTime();
        date.BuildDateStrings();
        TARfc822Route route;
        route.SetRoute(text);
        route.GetRoute(true);
        TARfc822Recipients recipients(nullptr);
        recipients.AddAddresses(text, atTo);
        TARfc822Content content;
        content.SetContent(text);
        content.SetDisposition(text);
        content.GetFileName();
        TARfc822Header header;
        header.AddFieldValue(text, text);
        header.ArrangeFields();
    }
}

} // namespace
