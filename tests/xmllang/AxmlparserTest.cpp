#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <random>
#include <regex>

#include "support/Command.h"
#include "support/TestEnvironment.h"
#include "xmllang/XmlTestDump.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "xmllang/Axmlparser.h"

namespace {

std::string Parse(TAXmlParser& Parser, const std::string& Text)
{
    Parser.Xml().SetText(Text);
    Parser.ParseXml();
    return DumpNodes(Parser.XmlNodes());
}

std::string Parse(const std::string& Text)
{
    TAXmlParser parser(nullptr);
    return Parse(parser, Text);
}

struct Case {
    const char* text;
    const char* tree;
};

TEST(Axmlparser, ReadsTheSubset)
{
    const Case cases[] = {
        {"<a><b>x</b><c/></a>", "a{b{'x'} c}"},
        {"<a>ab\ncd</a>", "a{'abcd'}"},                         // lines join without a separator
        {"<a>Tom  &amp;  Jerry</a>", "a{'Tom & Jerry'}"},        // blanks collapse
        {"<a b='x y'/>", "a[b='x,y'=]"},                         // single quotes are not quotes
        {"<a b = \"1\"\tc=\"2\"/>", "a[b=1,c=2]"},
        {"<a b=1 c=2/>", "a[b=1,c=2]"},
        {"<a b/>", "a[b=]"},
        {"<!-- note --><a/>", "!note a"},
        {"<a><b></a><c/>", "a{b c}"},                            // a stray end tag closes the open element
        {"<A></a>", "A"},                                        // end tags match without case
        {"<a/><b/>", "a b"},                                     // several roots
        {"<a/></x><b/>", "a"},                                   // a stray end tag at the top ends the parse
        {"<?pi x=\"a>b\"?><a/>", "?pi[x=a>b] a"},                // a quoted ">" does not end the construct
        {"<a>&lt;&#233;&bogus;</a>", "a{'<\xC3\xA9&bogus;'}"},
        {"<a b=\"&quot;&#10;\"/>", "a[b=\"\n]"},
        {"<a>x", "a"},                                           // unfinished: text dropped, element kept
        {"<a x=\"1\"", ""},                                      // unfinished tag dropped
        // Mended: an empty quoted value does not swallow the next attribute.
        {"<item name=\"\" value=\"x\"/>", "item[name=,value=x]"},
        // Mended: comments, CDATA and PIs inside content; text after them and after empty elements.
        {"<a><!-- x > y --></a>", "a{!x > y}"},
        {"<a><b/>tail<!--c-->more<?p?>end</a>", "a{b 'tail' !c 'more' ?p 'end'}"},
        {"<a><![CDATA[x<y>]]>after</a>", "a{<![x<y>]> 'after'}"},
        // Mended: quotes are ordinary inside CDATA; comments end at "-->" only.
        {"<a><![CDATA[say \"hi]]></a><b/>", "a{<![say \"hi]>} b"},
        {"<!-- a->b --><a/>", "!a->b a"},
        // Mended: a comment opener at the end of a line, and quotes inside comments.
        {"<root>\n<!--\n see <a@b.c> here\n-->\n<x/>\n</root>", "root{!see <a@b.c> here x}"},
        {"<r>\n<!-- a 12\" ruler -->\n<a/>\n</r>", "r{!a 12\" ruler a}"},
        {"<r><!-- \"a   b --><a/></r>", "r{!\"a b a}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.text), c.tree) << c.text;
}

TEST(Axmlparser, PrologueAndDoctype)
{
    TAXmlParser parser(nullptr);
    Parse(parser, "<?xml version=\"1.1\" encoding=\"utf-8\" standalone=\"yes\" note=\"a&amp;b\"?>\n<a/>");
    EXPECT_EQ(parser.Version, "1.1");
    EXPECT_EQ(parser.Encoding, etUtf8);
    EXPECT_EQ(parser.Attributes().Text(), "standalone=yes\r\nnote=a&b\r\n");
    Parse(parser, "<?xml version=\"1.0\" encoding=\"ISO-8859-7\"?><a/>");
    EXPECT_EQ(parser.Encoding, etIso88597);
    EXPECT_EQ(parser.GetEncodingText(), "ISO-8859-7");
    Parse(parser, "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a/>");
    EXPECT_EQ(parser.Encoding, etIso88597); // unknown: unchanged

    Parse(parser, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE lang SYSTEM \"lang.dtd\">\n<lang/>");
    EXPECT_EQ(parser.DtdName, "lang");
    EXPECT_EQ(parser.DtdFileName, "lang.dtd");
    EXPECT_EQ(parser.Attributes().Count(), 0);
    parser.BuildXml();
    EXPECT_EQ(parser.Xml().Text(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                   "<!DOCTYPE lang SYSTEM \"lang.dtd\">\r\n<lang/>\r\n");

    // Declared entities are stored, never expanded.
    EXPECT_EQ(Parse(parser, "<!DOCTYPE d [\n <!ENTITY x \"boom\">\n <!ELEMENT d ANY>\n]>\n<d>&x;</d>"), "d{'&x;'}");
    ASSERT_EQ(parser.DtdNodes().Count(), 2);
    EXPECT_EQ(parser.DtdNodes().GetNode(0)->Type, dntEntity);
    EXPECT_EQ(parser.DtdNodes().GetNode(0)->Name, "x");
    EXPECT_EQ(parser.DtdNodes().GetNode(0)->Value, "\"boom\"");
    EXPECT_EQ(parser.DtdNodes().GetNode(1)->Type, dntElement);
    parser.BuildXml();
    EXPECT_EQ(parser.Xml().Strings(1), "<!DOCTYPE d [");
    EXPECT_EQ(parser.Xml().Strings(2), "   <!ENTITY x \"boom\">");
    EXPECT_EQ(parser.Xml().Strings(4), "]>");
    // A declaration without ">" ends the reading of declarations.
    Parse(parser, "<!DOCTYPE d [ <!ELEMENT d ANY ]><d/>");
    EXPECT_EQ(parser.DtdNodes().Count(), 1);
}

TEST(Axmlparser, WritesIndentedXml)
{
    TAXmlParser parser(nullptr);
    Parse(parser, "<a><b>x</b><c k=\"&lt;1&gt;\"/><!--note--><d><![CDATA[raw & \"]]></d><?p q=\"1\"?></a>");
    parser.BuildXml();
    EXPECT_EQ(parser.Xml().Text(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                   "<a>\r\n"
                                   "   <b>x</b>\r\n"
                                   "   <c k=\"&lt;1&gt;\"/>\r\n"
                                   "   <!-- note -->\r\n"
                                   "   <d><![CDATA[raw & \"]]></d>\r\n"
                                   "   <?p q=\"1\"?>\r\n"
                                   "</a>\r\n");
}

TEST(Axmlparser, LineEndsTabsAndQuotesSurviveASaveAndLoad)
{
    TAXmlParser parser(nullptr);
    parser.Attributes().Add("note=a&b");
    TAXmlNode* root = parser.XmlNodes().AddNode(xntElement, "r");
    root->Attributes.Add("caption=Line1\r\nLine2\tTab \"q\" <&> \xC3\xA9");
    root->Children.AddNode(xntText, "")->Value = "one\ntwo";
    root->Children.AddNode(xntComment, "")->Value = "c\td";
    root->Children.AddNode(xntElement, "e")->Children.AddNode(xntCData, "")->Value = "x \" y";
    const std::string before = DumpNodes(parser.XmlNodes());
    for (int round = 0; round < 2; ++round) {
        parser.BuildXml();
        parser.ParseXml();
        EXPECT_EQ(DumpNodes(parser.XmlNodes()), before);
        EXPECT_EQ(parser.Attributes().Text(), "note=a&b\r\n");
    }
}

TEST(Axmlparser, NodeOperations)
{
    TAXmlParser parser(nullptr);
    TAXmlNodeList& roots = parser.XmlNodes();
    TAXmlNode* a = roots.AddNode(xntElement, "a");
    TAXmlNode* b = roots.AddNode(xntElement, "b");
    TAXmlNode* first = roots.InsertNode(0, xntElement, "first");
    roots.InsertNode(99, xntElement, "last");
    EXPECT_EQ(DumpNodes(roots), "first a b last");
    EXPECT_EQ(a->GetIndex(), 1);
    EXPECT_EQ(a->GetNext(), b);
    EXPECT_EQ(a->GetPrev(), first);
    EXPECT_EQ(first->GetPrev(), nullptr);
    EXPECT_EQ(a->GetParent(), nullptr);
    TAXmlNode* child = a->Children.AddNode(xntElement, "c");
    EXPECT_EQ(child->GetParent(), a);
    EXPECT_EQ(a->GetFirstChild(), child);
    EXPECT_EQ(a->GetLastChild(), child);
    EXPECT_EQ(roots.GetNode(7), nullptr);

    // Nodes of another list are left alone.
    roots.DeleteNode(child);
    EXPECT_EQ(a->Children.Count(), 1);
    EXPECT_EQ(a->GetNextChild(b), nullptr);
    EXPECT_EQ(roots.GetNextNode(child), nullptr);

    roots.MoveNode(0, 3);
    EXPECT_EQ(DumpNodes(roots), "a{c} b last first");
    roots.MoveNode(0, 4);
    EXPECT_EQ(DumpNodes(roots), "a{c} b last first");
    auto replaced = roots.SetNode(1, std::make_unique<TAXmlNode>(nullptr, "new"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->Name, "b");
    EXPECT_EQ(roots.GetNode(1)->OwnerList, &roots);
    EXPECT_TRUE(roots.SetNode(9, std::make_unique<TAXmlNode>(nullptr, "x")));
    roots.DeleteNode(a);
    EXPECT_EQ(DumpNodes(roots), "new last first");
}

TEST(Axmlparser, FindNodeByPath)
{
    TAXmlParser parser(nullptr);
    Parse(parser, "<language><parameters/><application name=\"x\"><form/></application></language>");
    TAXmlNode* application = parser.FindNodeByPath("/language/application");
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(application->Attributes.Values("name"), "x");
    EXPECT_EQ(parser.FindNodeByPath("\\LANGUAGE\\Application\\form"), application->GetFirstChild());
    EXPECT_EQ(parser.FindNodeByPath("application"), nullptr);
    EXPECT_EQ(parser.FindNodeByPath("parameters"), nullptr);
    EXPECT_EQ(TAXmlParser::UnquotedPos("a=\"b>\" >", ">"), 8);
    EXPECT_EQ(TAXmlParser::UnquotedPos("ABC", "bc"), 2);
    EXPECT_EQ(TAXmlParser::UnquotedPos("\"x\"", "x"), 0);
}

TEST(Axmlparser, EventsAndProgress)
{
    TAXmlParser parser(nullptr);
    std::string events;
    parser.BeforeParse = [&](TObject*) { events += "B "; };
    parser.AfterParse = [&](TObject*) { events += "A "; };
    parser.BeforeBuild = [&](TObject*) { events += "b "; };
    parser.AfterBuild = [&](TObject*) { events += "a "; };
    parser.OnProgress = [&](TObject* sender, int index) {
        EXPECT_EQ(sender, &parser);
        events += std::to_string(index) + " ";
    };
    Parse(parser, "<a>\n<b/>\n</a>");
    EXPECT_EQ(events, "B 0 0 16 33 66 83 100 100 A ");
    events.clear();
    parser.BuildXml();
    EXPECT_EQ(events, "b 10 100 100 a ");
}

TEST(Axmlparser, LoadReadsLatin1AndUtf8AndReportsFailures)
{
    const std::string folder = MakeTestFolder("load");
    auto write = [&](const std::string& name, const std::string& bytes) {
        TMemoryStream stream;
        stream.Write(bytes.data(), bytes.size());
        stream.SaveToFile(folder + "/" + name);
        return folder + "/" + name;
    };
    TAXmlParser parser(nullptr);
    ASSERT_TRUE(parser.LoadFromFile(write("latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\">\xFC</a>")));
    EXPECT_EQ(DumpNodes(parser.XmlNodes()), "a[b=\xC3\xA9]{'\xC3\xBC'}");
    EXPECT_EQ(parser.Encoding, etUtf8);
    ASSERT_TRUE(parser.LoadFromFile(write("nolabel.xml", "<a>\xE9</a>")));
    EXPECT_EQ(DumpNodes(parser.XmlNodes()), "a{'\xC3\xA9'}");
    ASSERT_TRUE(parser.LoadFromFile(write("utf8.xml", "<?xml version='1.0' encoding='utf-8'?><a>\xC3\xA9</a>")));
    EXPECT_EQ(DumpNodes(parser.XmlNodes()), "a{'\xC3\xA9'}");
    ASSERT_TRUE(parser.LoadFromFile(write("bom.xml", "\xEF\xBB\xBF<a>\xC3\xA9</a>")));
    EXPECT_EQ(DumpNodes(parser.XmlNodes()), "a{'\xC3\xA9'}");

    EXPECT_FALSE(parser.LoadFromFile(write("unknown.xml", "<?xml version=\"1.0\" encoding=\"X-NO-SUCH-SET\"?><b/>")));
    EXPECT_EQ(parser.LastError(), "Unsupported encoding \"X-NO-SUCH-SET\"");
    EXPECT_FALSE(parser.LoadFromFile(folder + "/missing.xml"));
    EXPECT_NE(parser.LastError().find("missing.xml"), std::string::npos);
    EXPECT_EQ(DumpNodes(parser.XmlNodes()), "a{'\xC3\xA9'}"); // the tree stays as it was
    EXPECT_FALSE(parser.SaveToFile(folder + "/no/such/folder.xml"));
    EXPECT_FALSE(parser.LastError().empty());
}

// Bytes as Python's codecs write them: Text (UTF-8) in Codec, after its byte-order mark when Mark.
std::string Encoded(const std::string& Text, const std::string& Codec, bool Mark)
{
    static const char* const script = R"(
import codecs, sys
text, codec, mark = bytes.fromhex(sys.argv[1]).decode('utf-8'), sys.argv[2], sys.argv[3] == '1'
marks = {'utf-8': codecs.BOM_UTF8, 'utf-16-le': codecs.BOM_UTF16_LE, 'utf-16-be': codecs.BOM_UTF16_BE,
         'utf-32-le': codecs.BOM_UTF32_LE, 'utf-32-be': codecs.BOM_UTF32_BE}
sys.stdout.buffer.write((marks[codec] if mark else b'') + text.encode(codec))
)";
    std::string hex;
    for (const unsigned char c : Text)
        hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    const TCommandResult result = RunCommand({"python3", "-c", script, hex, Codec, Mark ? "1" : "0"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    return result.Out;
}

std::string WriteBytes(const std::string& Path, const std::string& Bytes)
{
    TMemoryStream stream;
    stream.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    stream.SaveToFile(Path);
    return Path;
}

// A profile in a national 8-bit set, or in UTF-16 or UTF-32 with or without a byte-order mark,
// reads as the text it holds.
TEST(Axmlparser, LoadConvertsWhatTheMarkOrTheLabelNames)
{
    const std::string folder = MakeTestFolder("encodings");
    const std::string greek = "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1"; // Καλημέρα
    const std::string russian = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80"; // Привет мир
    const std::string polish = "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85"; // Zażółć gęślą
    const std::string turkish = "\xC4\xB0stanbul \xC4\x9F\xC5\x9F";                              // İstanbul ğş
    const std::string nordic = "\xC4\xB8 \xC5\x8B \xC5\xA7";                                        // ĸ ŋ ŧ
    const std::string wide = greek + " " + russian + " \xF0\x9F\x98\x80";                        // and U+1F600
    const struct {
        const char* Label;
        const char* Codec;
        bool Mark;
        std::string Text;
    } cases[] = {
        {"ISO-8859-7", "iso8859_7", false, greek},
        {"iso-8859-5", "iso8859_5", false, russian},
        {"KOI8-R", "koi8_r", false, russian},
        {"windows-1251", "cp1251", false, russian},
        {"ISO-8859-2", "iso8859_2", false, polish},
        {"ISO-8859-9", "iso8859_9", false, turkish},
        {"ISO-8859-10", "iso8859_10", false, nordic},
        {"UTF-16", "utf-16-le", true, wide},
        {"UTF-16", "utf-16-be", true, wide},
        {"UTF-16", "utf-16-le", false, wide},
        {"UTF-16", "utf-16-be", false, wide},
        {"UTF-32", "utf-32-le", true, wide},
        {"UTF-32", "utf-32-be", false, wide},
        {"ISO-8859-7", "utf-8", true, wide}, // the mark decides
        {"UTF-8", "utf-8", false, wide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Label) + " " + c.Codec + (c.Mark ? " with its mark" : ""));
        const std::string document = std::string("<?xml version=\"1.0\" encoding=\"") + c.Label + "\"?>\r\n<a b=\"" +
                                     c.Text + "\">\r\n   " + c.Text + "\r\n</a>\r\n";
        const std::string file = WriteBytes(folder + "/profile.xml", Encoded(document, c.Codec, c.Mark));
        TAXmlParser parser(nullptr);
        ASSERT_TRUE(parser.LoadFromFile(file)) << parser.LastError();
        EXPECT_EQ(DumpNodes(parser.XmlNodes()), "a[b=" + c.Text + "]{'" + c.Text + "'}");
    }

    // An older writer labelled 8-bit text UTF-16: the label cannot be right, the text is read. A
    // file without a label (or labelled US-ASCII) is Latin-1, whatever its bytes.
    TAXmlParser parser(nullptr);
    for (const std::string bytes : {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xE9</a>", "<a>\xE9</a>",
                                    "<?xml version=\"1.0\"?><a>\xE9</a>", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xE9</a>"}) {
        ASSERT_TRUE(parser.LoadFromFile(WriteBytes(folder + "/old.xml", bytes))) << bytes;
        EXPECT_EQ(DumpNodes(parser.XmlNodes()), "a{'\xC3\xA9'}") << bytes;
    }
    // What the system cannot read is refused, and the tree stays.
    const std::pair<std::string, std::string> refused[] = {
        {"<?xml version=\"1.0\" encoding=\"X-NO-SUCH-SET\"?><b/>", "Unsupported encoding \"X-NO-SUCH-SET\""},
        {std::string("\xFF\xFE<\0b\0/\0>\0x", 11), "The text is not in its encoding \"UTF-16LE\""},
        {"<?xml version=\"1.0\" encoding=\"UTF-8//TRANSLIT\"?><b/>", "Unsupported encoding \"UTF-8//TRANSLIT\""},
    };
    // Bytes that are no UTF-8 in a file that says it is, as producers get it wrong: Latin-1, a
    // sequence cut off by the end of the file, an overlong form, an encoded surrogate, bytes no
    // UTF-8 holds, a code point above U+10FFFF.
    for (const std::string& bytes : {std::string("caf\xE9"), std::string("\xE2\x82\xAC\xE2\x82"), std::string("\xC0\xAF"),
                                     std::string("\xED\xA0\x80"), std::string("\xF5\x80\x80\x80"), std::string("\xFF"),
                                     std::string("\xF4\x90\x80\x80")}) {
        const std::string labelled = "<?xml version=\"1.0\" encoding=\"utf-8\"?><b>x</b>" + bytes;
        for (const std::string& file : {labelled, "\xEF\xBB\xBF<b>x</b>" + bytes}) {
            EXPECT_FALSE(parser.LoadFromFile(WriteBytes(folder + "/refused.xml", file))) << file;
            EXPECT_EQ(parser.LastError(), "The text is not in its encoding \"UTF-8\"") << file;
            EXPECT_EQ(DumpNodes(parser.XmlNodes()), "a{'\xC3\xA9'}");
        }
    }
    for (const auto& [bytes, error] : refused) {
        EXPECT_FALSE(parser.LoadFromFile(WriteBytes(folder + "/refused.xml", bytes)));
        EXPECT_EQ(parser.LastError(), error);
        EXPECT_EQ(DumpNodes(parser.XmlNodes()), "a{'\xC3\xA9'}");
    }
}

// The parser writes a file in the encoding its prologue names, so that it reads back the same
// here and in another reader; a character that encoding lacks goes in as a character reference.
TEST(Axmlparser, SaveWritesInTheEncodingThePrologueNames)
{
    const std::string folder = MakeTestFolder("encodings-written");
    const std::string greek = "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1"; // Καλημέρα
    const std::string zhe = "\xD0\x96";                                                       // Ж, not in ISO-8859-7
    const struct {
        TAEncodingType Encoding;
        const char* Codec; // Python's, to read the bytes back
        bool HoldsGreek;
        bool HoldsZhe;
    } cases[] = {{etIso88597, "iso8859_7", true, false},
                 {etUtf16, "utf-16", true, true},
                 {etUtf8, "utf-8", true, true},
                 {etUsAscii, "ascii", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(EncodingText(c.Encoding));
        TAXmlParser parser(nullptr);
        parser.Encoding = c.Encoding;
        TAXmlNode* a = parser.XmlNodes().AddNode(xntElement, "a");
        a->Attributes.Add("b=" + greek + zhe);
        a->Children.AddNode(xntText, "")->Value = greek;
        parser.BuildXml();
        const std::string file = folder + "/written.xml";
        ASSERT_TRUE(parser.SaveToFile(file)) << parser.LastError();

        // Python's ElementTree reads it by its label (and mark) as this parser does, and the bytes
        // are the encoding's.
        const TCommandResult read = RunCommand(
            {"python3", "-c",
             "import sys, xml.etree.ElementTree as ET\n"
             "a = ET.parse(sys.argv[1]).getroot()\n"
             "text = open(sys.argv[1], 'rb').read().decode(sys.argv[2])\n"
             "sys.stdout.buffer.write('\\0'.join([a.get('b'), a.text, text]).encode('utf-8'))",
             file, c.Codec});
        ASSERT_EQ(read.ExitCode, 0) << read.Err;
        const std::string file8 = read.Out.substr(read.Out.rfind('\0') + 1);
        EXPECT_EQ(read.Out.substr(0, read.Out.rfind('\0')), greek + zhe + std::string(1, '\0') + greek);
        EXPECT_EQ(Occurrences(file8, greek), c.HoldsGreek ? 2u : 0u);
        EXPECT_EQ(Occurrences(file8, "&#1046;"), c.HoldsZhe ? 0u : 1u);

        TAXmlParser again(nullptr);
        ASSERT_TRUE(again.LoadFromFile(file)) << again.LastError();
        EXPECT_EQ(DumpNodes(again.XmlNodes()), "a[b=" + greek + zhe + "]{'" + greek + "'}");
    }
    // A file is not written in an encoding the system does not know (an existing one stays).
    TAXmlParser parser(nullptr);
    parser.Xml().SetText("<?xml version=\"1.0\" encoding=\"X-NO-SUCH-SET\"?>\n<b/>");
    EXPECT_FALSE(parser.SaveToFile(folder + "/written.xml"));
    EXPECT_EQ(parser.LastError(), "Unsupported encoding \"X-NO-SUCH-SET\"");
    TAXmlParser last(nullptr);
    EXPECT_TRUE(last.LoadFromFile(folder + "/written.xml"));
}

TEST(Axmlparser, NeverOpensTheDoctypeFile)
{
    const std::string folder = MakeTestFolder("doctype");
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& system : {fifo, std::string("/dev/zero")}) {
        TAXmlParser parser(nullptr);
        EXPECT_EQ(Parse(parser, "<!DOCTYPE d SYSTEM \"" + system + "\"><d>&ent;</d>"), "d{'&ent;'}");
        EXPECT_EQ(parser.DtdFileName, system);
    }
}

TEST(Axmlparser, DeepDocumentsNeedNoRecursion)
{
    constexpr int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    text += "x";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    TAXmlParser parser(nullptr);
    parser.Xml().SetText(text);
    parser.ParseXml();
    int levels = 0;
    for (const TAXmlNode* node = parser.XmlNodes().GetFirstNode(); node && node->Type == xntElement;
         node = node->GetFirstChild())
        ++levels;
    EXPECT_EQ(levels, depth);
    parser.BuildXml();
    EXPECT_EQ(parser.Xml().Count(), 2 * depth); // prologue, depth-1 start tags, one-line inner, depth-1 end tags
    parser.ParseXml();                          // frees the old tree and reads the written one
    EXPECT_EQ(parser.XmlNodes().Count(), 1);
}

bool IsName(const std::string& Name)
{
    static const std::regex name("[A-Za-z_][A-Za-z0-9_.:-]*");
    return std::regex_match(Name, name);
}

// A tree the writer can put into text that reads back the same: names that are names, no text
// that is empty, stands beside another or outside the elements (text at the end of a document
// is dropped), no declarations that close the DOCTYPE early.
bool Writable(TAXmlParser& Parser)
{
    for (int i = 0; i < Parser.DtdNodes().Count(); ++i) {
        const TADtdNode& node = *Parser.DtdNodes().GetNode(i);
        if ((node.Name + node.Value).find_first_of("<>[]\"") != std::string::npos)
            return false;
    }
    if (!IsName(Parser.DtdName + "x") && !Parser.DtdName.empty())
        return false;
    for (int i = 0; i < Parser.Attributes().Count(); ++i)
        if (!IsName(Parser.Attributes().Names(i)))
            return false;
    std::function<bool(const TAXmlNodeList&)> plain = [&](const TAXmlNodeList& List) {
        bool lastText = false;
        for (int i = 0; i < List.Count(); ++i) {
            const TAXmlNode& node = *List.GetNode(i);
            const bool text = node.Type == xntText || node.Type == xntCData;
            if ((text && (lastText || Trim(node.Value).empty() || node.Value != Trim(node.Value))) ||
                (node.Type == xntElement && !IsName(node.Name)) ||
                (node.Type == xntPI && (!IsName(node.Name) || LowerCase(node.Name.substr(0, 3)) == "xml")))
                return false;
            for (int k = 0; k < node.Attributes.Count(); ++k)
                if (!IsName(node.Attributes.Names(k)))
                    return false;
            lastText = text;
            if (!plain(node.Children))
                return false;
        }
        return true;
    };
    for (int i = 0; i < Parser.XmlNodes().Count(); ++i)
        if (Parser.XmlNodes().GetNode(i)->Type == xntText || Parser.XmlNodes().GetNode(i)->Type == xntCData)
            return false;
    return plain(Parser.XmlNodes());
}

// Random damage to documents that use every construct: the parser ends, its tree stays within
// what the text can hold, and what it writes reads back to the same tree.
TEST(Axmlparser, MutatedDocumentsStayWithinBounds)
{
    const char* env = std::getenv("TIKKORA_MUTATIONS");
    const int rounds = env != nullptr ? std::atoi(env) : 5000;
    std::string wide = "<w";
    for (int i = 0; i < 200; ++i)
        wide += " a" + std::to_string(i) + (i % 3 ? "=\"v\"" : i % 2 ? "=u" : "");
    wide += "/>";
    const std::string seeds[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<!DOCTYPE lang [\n <!ENTITY e \"x\">\n <!ELEMENT lang ANY>\n]>\n"
        "<lang codepage=\"de\" empty=\"\" bare=1>\n<!--\n a 12\" ruler <x> -->\n"
        "  <item name=\"a&amp;b&#233;\" value='single q'>Tom  &lt;&amp;&gt;\n Jerry</item>\n"
        "  <![CDATA[raw <b> & \"]]>text after<?pi k=\"v>w\"?>\n  <c/><d>x<e>y</e></d></lang>\n<second/>\n",
        wide,
    };
    static const std::string pieces[] = {"<", ">", "\"", "'", "&", ";", "/", "=", "!", "?", "[", "]", "-", "\n",
                                         "\t", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "</a>", "<a>",
                                         "<!DOCTYPE x [", "&#x10FFFF;", "\xC3", "\xFF", " "};
    std::mt19937 random(40);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    struct Size {
        size_t nodes = 0, attributes = 0, bytes = 0, depth = 0;
    };
    std::function<void(const TAXmlNodeList&, size_t, Size&)> measure = [&](const TAXmlNodeList& List, size_t Depth,
                                                                          Size& Into) {
        Into.depth = std::max(Into.depth, Depth);
        for (int i = 0; i < List.Count(); ++i) {
            const TAXmlNode& node = *List.GetNode(i);
            ++Into.nodes;
            Into.attributes += static_cast<size_t>(node.Attributes.Count());
            Into.bytes += node.Name.size() + node.Value.size();
            for (int k = 0; k < node.Attributes.Count(); ++k)
                Into.bytes += node.Attributes.Strings(k).size();
            measure(node.Children, Depth + 1, Into);
        }
    };
    int writtenBack = 0;
    for (int round = 0; round < rounds; ++round) {
        std::string text = seeds[round % std::size(seeds)];
        for (size_t edits = 1 + pick(6); edits > 0 && !text.empty(); --edits) {
            const size_t at = pick(text.size());
            switch (pick(4)) {
            case 0: text.replace(at, 1, pieces[pick(std::size(pieces))]); break;
            case 1: text.erase(at, 1 + pick(30)); break;
            case 2: text.insert(at, text.substr(pick(text.size()), pick(80))); break;
            case 3: text.insert(at, pieces[pick(std::size(pieces))]); break;
            }
        }
        TAXmlParser parser(nullptr);
        parser.Xml().SetText(text);
        parser.ParseXml();
        Size size;
        measure(parser.XmlNodes(), 1, size);
        const size_t tags = static_cast<size_t>(std::count(text.begin(), text.end(), '<'));
        const size_t equals = static_cast<size_t>(std::count(text.begin(), text.end(), '='));
        // Every node starts at a "<" or is the text before one (or at the end); every attribute
        // needs an "=" but the last of a tag; nothing read is longer than what it was read from.
        ASSERT_LE(size.nodes, 2 * tags + 1) << text;
        ASSERT_LE(size.depth, tags + 1) << text;
        ASSERT_LE(size.attributes, equals + size.nodes) << text;
        ASSERT_LE(size.bytes, text.size() + size.attributes) << text;
        parser.BuildXml();
        const std::string written = parser.Xml().Text();
        ASSERT_LE(written.size(), 8 * text.size() + 320 * (2 * size.nodes + 4)) << text;
        if (!Writable(parser))
            continue;
        ++writtenBack;
        const std::string tree = DumpNodes(parser.XmlNodes());
        parser.ParseXml();
        EXPECT_EQ(DumpNodes(parser.XmlNodes()), tree) << text << "\n" << written;
    }
    EXPECT_GT(writtenBack, rounds / 10); // the damage leaves enough trees that can be written
}

} // namespace
