/*
 * Tests for the header field list and the content-type object. Each test builds a fresh
 * TARfc822Header or TARfc822Content, feeds it fields, values or parameter strings, and compares
 * the text it gives back. The field tests cover lookup, removal, renaming, line breaks inside
 * values and the fixed order ArrangeFields sorts into. The content tests cover type, encoding and
 * file-name parsing. BuildContentHeader's output is also passed to reference_headers.py through
 * RunReference, and Fields splits each line the script prints, so the Python reading can be
 * compared field by field.
 */
#include <gtest/gtest.h>

#include "mail/MessageHeader.h"
#include "mail/ReferenceScript.h"

namespace {

TEST(MessageHeader, Fields)
{
    TARfc822Header header;
    // Two fields with the same name are both kept, in the order they were added; the lookups below
    // return the first one.
    header.AddFieldValue("Subject", "first");
    header.AddFieldValue("Subject", "second");
    // The name is cut at its colon, so this adds a field named X-Name, as the expected text shows.
    header.AddFieldValue("X-Name:ignored", "v");
    // A value of only spaces adds no field, and neither does the empty name on the next line, so
    // Text holds three lines.
    header.AddFieldValue("Empty", "   ");
    header.AddFieldValue("", "x");
    EXPECT_EQ(header.Text(), "Subject: first\r\nSubject: second\r\nX-Name: v\r\n");
    EXPECT_EQ(header.GetValueByName("SUBJECT"), "first");
    // An empty value removes the first field with that name, so the second Subject is the one
    // found next.
    header.SetValueByName("Subject", "");
    EXPECT_EQ(header.GetValueByName("subject"), "second");
    // A name that is not present is appended. After the removal the fields are Subject, X-Name and
    // To, so To sits at index 2.
    header.SetValueByName("To", "a@b.c");
    EXPECT_EQ(header.GetFieldName(2), "To");
    header.SetFieldName(2, "Cc");
    header.SetValue(2, "d@e.f");
    EXPECT_EQ(header.Strings(2), "Cc: d@e.f");
    EXPECT_EQ(header.GetValue(7), "");
    header.DeleteFieldValues("x-name");
    EXPECT_EQ(header.Text(), "Subject: second\r\nCc: d@e.f\r\n");
}

TEST(MessageHeader, ValuesNeverStartALineOfTheirOwn)
{
    TARfc822Header header;
    // A line break inside a value is kept but followed by a space, so the text after it continues
    // the Subject field instead of starting a field of its own.
    header.AddFieldValue("Subject", "hello\r\nBcc: victim@example.org");
    // A lone LF becomes CR LF plus a space. A break already followed by a tab is left as it is,
    // since it already continues the field.
    header.SetValueByName("X-A", "one\nTwo: 2\r\n\tfolded");
    // A name that holds a line break is refused: no field is added here, and the SetFieldName call
    // below leaves the name Subject unchanged.
    header.AddFieldValue("Bad\r\nName", "x");
    header.SetFieldName(0, "Evil\r\nTo");
    EXPECT_EQ(header.Text(), "Subject: hello\r\n Bcc: victim@example.org\r\nX-A: one\r\n Two: 2\r\n\tfolded\r\n");
}

TEST(MessageHeader, ArrangeFields)
{
    TARfc822Header header;
    for (const char* line : {"To: t", "Received: r1", "Content-Type: text/plain", "Subject: s", "MIME-Version: 1.0",
                             "Received: r2", "Bcc: b", "Cc: c", "Content-Transfer-Encoding: 7bit"})
        header.Add(line);
    // Received fields move to the front in their own order. Then come To, Cc, Bcc and Subject, and
    // last MIME-Version, Content-Type and Content-Transfer-Encoding.
    header.ArrangeFields();
    EXPECT_EQ(header.Text(), "Received: r1\r\nReceived: r2\r\nTo: t\r\nCc: c\r\nBcc: b\r\nSubject: s\r\n"
                             "MIME-Version: 1.0\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n");
    TARfc822Header small;
    for (const char* line : {"To: t", "Received: r1", "Subject: s", "Received: r2"})
        small.Add(line);
    // Only fields that are present are placed; none of the missing ones is created.
    small.ArrangeFields();
    EXPECT_EQ(small.Text(), "Received: r1\r\nReceived: r2\r\nTo: t\r\nSubject: s\r\n");
}

TEST(MessageHeader, Content)
{
    TARfc822Content content;
    EXPECT_EQ(content.Content(), "text/plain");
    content.SetContent("Multipart/Mixed; boundary=\"=_b0\"");
    EXPECT_EQ(content.Content(), "multipart/mixed; boundary=\"=_b0\"");
    EXPECT_EQ(content.Type(), "Multipart/Mixed");
    EXPECT_EQ(content.AttributeList.Count(), 1);
    EXPECT_EQ(content.GetAttribute("BOUNDARY"), "=_b0");
    content.SetType("text");
    // A type with no slash comes out as text/text, and the boundary attribute survives the type
    // change.
    EXPECT_EQ(content.Content(), "text/text; boundary=\"=_b0\"");
    content.SetType("/");
    EXPECT_EQ(content.Content(), "");

    const struct {
        const char* value;
        const char* encoding;
    } encodings[] = {{"  Base64 ", "base64"}, {"7bit base64", "base64"}, {"\"Quoted-Printable\"", "quoted-printable"},
                     {"x-uue", "x-uue"}};
    // Each value is trimmed, lowercased and stripped of quotes. For "7bit base64" the result is
    // base64, and an unknown name such as x-uue is kept as given.
    for (const auto& e : encodings) {
        content.SetEncoding(e.value);
        EXPECT_EQ(content.Encoding(), e.encoding) << e.value;
    }

    // File names: RFC 2047 words, RFC 2231 values and sections, quoted strings with escapes
    // and ";" (mended: an unquoted name ends at its ";").
    const struct {
        const char* type;
        const char* disposition;
        const char* name;
    } names[] = {
        {"", "attachment; filename=report.txt; size=3", "report.txt"},
        {"", "attachment; filename=\"=?ISO-8859-1?Q?r=E9sum=E9.txt?=\"", "r\xC3\xA9sum\xC3\xA9.txt"},
        {"", "attachment; filename=\"a \\\"b\\\" c.txt\"", "a \"b\" c.txt"},
        {"", "attachment; filename=\"a;b.txt\"; size=1", "a;b.txt"},
        {"", "attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.txt", "r\xC3\xA9sum\xC3\xA9.txt"},
        {"", "attachment; filename*0*=UTF-8''r%C3%A9; filename*1=sum; filename*2*=%C3%A9.txt",
         "r\xC3\xA9sum\xC3\xA9.txt"},
        {"", "attachment; filename*=''plain.txt", "plain.txt"},
        {"text/plain; name*=iso-8859-1'fr'caf%E9.txt", "", "caf\xC3\xA9.txt"},
        {"text/plain; name=\"n.txt\"", "attachment; filename=d.txt", "n.txt"},
    };
    // Each case uses a fresh object, so no attribute carries over. The last case shows that a name
    // from Content-Type wins over the filename in the disposition.
    for (const auto& n : names) {
        TARfc822Content named;
        named.SetContent(n.type);
        named.SetDisposition(n.disposition);
        EXPECT_EQ(named.GetFileName(), n.name) << n.type << n.disposition;
    }
    TARfc822Content part;
    // The value is given with its quotes. GetFileName strips them, while Content() writes them as
    // stored.
    part.SetAttribute("name", "\"a.txt\"");
    EXPECT_EQ(part.GetFileName(), "a.txt");
    EXPECT_EQ(part.Content(), "text/plain; name=\"a.txt\"");
}

TEST(MessageHeader, BuildContentHeader)
{
    TARfc822Content content;
    content.SetContent("multipart/mixed; boundary=\"b1\"");
    content.SetEncoding("base64");
    // For a multipart type the base64 encoding is not written, and an empty line closes the
    // header.
    EXPECT_EQ(BuildContentHeader(content, 76), "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n");

    TARfc822Content part;
    part.SetType("application/octet-stream");
    part.SetEncoding("base64");
    part.SetAttribute("name", "a-rather-long-file-name-for-folding.bin");
    part.SetDisposition("attachment; filename=\"a-rather-long-file-name-for-folding.bin\"");
    // This is added straight to the list, bypassing SetAttribute. The expected header shows the CR
    // LF dropped, so the text stays inside the Content-Type line.
    part.AttributeList.Add("x-injected=1\r\nBcc: victim@example.org");
    const std::string header = BuildContentHeader(part, 76);
    // At width 76 the type line breaks after a "; " and the next line starts with eight spaces.
    // The disposition value moves whole to its own continuation line.
    EXPECT_EQ(header, "Content-Type: application/octet-stream; \r\n        name=\"a-rather-long-file-name-for-"
                      "folding.bin\"; x-injected=1Bcc: victim@example.org\r\n"
                      "Content-Transfer-Encoding: base64\r\n"
                      "Content-Disposition:\r\n        attachment; filename=\"a-rather-long-file-name-for-folding.bin\"\r\n"
                      "\r\n");

    // Python reads what we write.
    TARfc822Content text;
    text.SetContent("Text/HTML; charset=\"iso-8859-1\"");
    text.SetDisposition("inline; filename=\"page.html\"");
    // The script reads each header and returns one line per header in the same order, so the
    // widths 76, 40 and 20 are each checked.
    const std::vector<std::string> theirs = RunReference(
        "reference_headers.py", {{"mime", BuildContentHeader(part, 76)}, {"mime", BuildContentHeader(text, 40)},
                                 {"mime", BuildContentHeader(content, 20)}});
    // The four fields are type, boundary, charset and file name, each empty when absent; the
    // reader lowercases the type, as text/html shows below.
    EXPECT_EQ(Fields(theirs[0]), (std::vector<std::string>{"application/octet-stream", "", "",
                                                           "a-rather-long-file-name-for-folding.bin"}));
    EXPECT_EQ(Fields(theirs[1]), (std::vector<std::string>{"text/html", "", "iso-8859-1", "page.html"}));
    EXPECT_EQ(Fields(theirs[2]), (std::vector<std::string>{"multipart/mixed", "b1", "", ""}));
}

} // namespace
