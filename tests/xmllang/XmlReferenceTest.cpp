// The parser against independent readers (xml.etree, xmllint and expat): every file the writer
// produces reads to the same tree there as here, documents of the common subset written by hand
// read to the same tree here as there, and so do the XML files of this machine's packages. The
// generated corpora come from a fixed seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <regex>

#include "support/Command.h"
#include "support/TestEnvironment.h"
#include "rtl/Streams.h"
#include "xmllang/Acharset.h"
#include "xmllang/Axmlparser.h"
#include "xmllang/TextEncoding.h"

namespace {

// Generates random node trees from one mt19937 generator. A given seed therefore yields the same
// sequence of Pick results, and so the same corpus, on every run, as long as the calls are made in
// the same order.
class Corpus {
public:
    explicit Corpus(unsigned Seed) : random_(Seed) {}

    // Returns a uniform value from 0 to Count - 1, so Count must be at least 1; Pick(4) gives 0,
    // 1, 2 or 3.
    int Pick(int Count) { return std::uniform_int_distribution<int>(0, Count - 1)(random_); }

    // Words of letters, markup characters and Latin-1 letters, joined by single separators.
    std::string Words(bool MultiLine)
    {
        // The markup characters are ones a writer must escape. Each non-ASCII piece is a two-byte
        // UTF-8 sequence whose lead byte is 0xC2 or 0xC3, which is what the Latin-1 folding in the
        // hand-written test depends on.
        static const std::vector<std::string> pieces = {"a", "Z", "7", "\"", "&", "<", ">", "'", "=", "/", ";",
                                                        "\xC3\xA9", "\xC3\xBC", "\xC2\xA0", "\xC3\x9F", "\xC3\xBF"};
        static const std::vector<std::string> separators = {" ", "\n", "\t", "\r\n"};
        // The leading "w" and the trailing "x" keep white space away from both ends, so the
        // stripping in Dump never shortens a generated value.
        std::string s = "w";
        // Produces one to four words of one to five pieces each. Separators only go between words,
        // and in single-line mode they are always a single blank.
        const int words = 1 + Pick(4);
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                s += MultiLine ? separators[Pick(separators.size())] : " ";
            for (int n = 1 + Pick(5); n > 0; --n)
                s += pieces[Pick(pieces.size())];
        }
        return s + "x";
    }

    // Gives a short token such as "p417", with neither white space nor markup characters, for
    // comments and instruction data.
    std::string Plain() { return "p" + std::to_string(Pick(1000)); }

    // A random element with attributes, texts, CDATA, comments, instructions and child elements.
    void Fill(TAXmlNode* Element, int Depth, bool MultiLine)
    {
        static const char* names[] = {"id", "name", "value", "caption", "hint", "tip"};
        // Shuffling the six names and taking indices a down to 1 gives distinct names within one
        // element. Index 0 is never used, so an element gets at most three attributes.
        std::vector<std::string> attributes(std::begin(names), std::end(names));
        std::shuffle(attributes.begin(), attributes.end(), random_);
        for (int a = Pick(4); a > 0; --a)
            Element->Attributes.Add(attributes[a] + "=" + Words(MultiLine));
        // No two text or CDATA nodes are ever adjacent, because once written they could read back
        // as one node. When kind is 0 or 1 right after a text, the code falls through to the last
        // branch and adds a child element instead, if Depth allows.
        bool lastWasText = false;
        // At most four children when Depth > 0 and two at the bottom level. Kind 4 adds nothing at
        // the bottom, but it still clears lastWasText.
        for (int c = Pick(Depth > 0 ? 5 : 3); c > 0; --c) {
            const int kind = Pick(5);
            if (kind <= 1 && !lastWasText) {
                Element->Children.AddNode(kind == 0 ? xntText : xntCData, "")->Value =
                    kind == 0 ? Words(MultiLine) : Words(false);
                lastWasText = true;
                continue;
            }
            lastWasText = false;
            if (kind == 2) {
                Element->Children.AddNode(xntComment, "")->Value = Plain() + " " + Plain();
            } else if (kind == 3) {
                TAXmlNode* pi = Element->Children.AddNode(xntPI, "pi");
                // Every instruction gets exactly one pseudo-attribute, named k, which HandWritten
                // relies on when it writes only the first one.
                pi->Attributes.Add("k=" + Plain());
            } else if (Depth > 0) {
                // The element names are e0 to e2, and Depth falls by one per level, so Fill(root,
                // 3) nests at most four element levels under root.
                Fill(Element->Children.AddNode(xntElement, "e" + std::to_string(Pick(3))), Depth - 1, MultiLine);
            }
        }
    }

private:
    std::mt19937 random_;
};

std::string Normalised(const std::string& Text, bool Collapse)
{
    // With Collapse, each run of blanks, tabs, CRs and LFs becomes one blank, so "a \r\n\tb" gives
    // "a b".
    return Collapse ? std::regex_replace(Text, std::regex("[ \t\r\n]+"), " ") : Text;
}

std::string Stripped(const std::string& Text)
{
    // Trims white space at both ends; an empty or all-white text gives "".
    const size_t first = Text.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? "" : Text.substr(first, Text.find_last_not_of(" \t\r\n") - first + 1);
}

// The tree in the reference script's form.
void Dump(const TAXmlNode& Node, bool Sorted, bool Collapse, std::string& Out)
{
    // Each output line is a kind letter, a blank and the text, matching the form the reference
    // script prints.
    auto line = [&](const std::string& kind, const std::string& text) { Out += kind + " " + text + "\n"; };
    switch (Node.Type) {
    case xntText:
    case xntCData:
        // Text that is only white space is left out entirely, since formatting between tags need
        // not survive in the same way in every reader. CDATA and text both appear as "T", so the
        // two kinds are not told apart.
        if (!Stripped(Node.Value).empty())
            line("T", Stripped(Normalised(Node.Value, Collapse)));
        return;
    case xntComment:
        // Comments are kept even when empty, unlike texts.
        line("C", Stripped(Normalised(Node.Value, Collapse)));
        return;
    case xntPI: {
        // An instruction is shown as its target followed by each pseudo-attribute as name="value",
        // with no normalisation.
        std::string text = Node.Name;
        for (int i = 0; i < Node.Attributes.Count(); ++i)
            text += " " + Node.Attributes.Names(i) + "=\"" + Node.Attributes.ValueFromIndex(i) + "\"";
        line("P", text);
        return;
    }
    case xntElement:
        break;
    }
    line("E", Node.Name);
    std::vector<std::string> attributes;
    for (int i = 0; i < Node.Attributes.Count(); ++i)
        attributes.push_back(Node.Attributes.Names(i) + "=" + Normalised(Node.Attributes.ValueFromIndex(i), Collapse));
    if (Sorted)
        std::sort(attributes.begin(), attributes.end());
    for (const std::string& a : attributes)
        line("A", a);
    for (int i = 0; i < Node.Children.Count(); ++i)
        Dump(*Node.Children.GetNode(i), Sorted, Collapse, Out);
    // The "/" line closes the element, so nesting shows in the dump without indentation.
    Out += "/\n";
}

void WriteFile(const std::string& Path, const std::string& Bytes)
{
    TMemoryStream stream;
    stream.Write(Bytes.data(), Bytes.size());
    stream.SaveToFile(Path);
}

// The reference dumps of the files, one per file, in order.
std::vector<std::string> ReferenceDumps(const std::string& Reader, bool Collapse, const std::vector<std::string>& Files)
{
    // One script run handles every file. Its arguments are the reader name, the mode ("collapse"
    // or "exact") and then the paths.
    std::vector<std::string> args = {"python3", std::string(XMLLANG_TEST_DIR) + "/reference_tree.py", Reader,
                                     Collapse ? "collapse" : "exact"};
    args.insert(args.end(), Files.begin(), Files.end());
    const TCommandResult result = RunCommand(args);
    // EXPECT rather than ASSERT, so whatever output arrived is still split. The callers' size
    // checks then report any missing dumps.
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    std::vector<std::string> dumps;
    size_t at = 0;
    // Each dump follows a header line that begins with "== ". It runs from the line after the
    // header up to and including the newline before the next header. For "== a\nE r\n/\n== b\n",
    // the header is found at 0, start is 5, next is 10, and the first dump is "E r\n/\n", which
    // ends in a newline as Dump's output does.
    while ((at = result.Out.find("== ", at)) != std::string::npos) {
        const size_t start = result.Out.find('\n', at) + 1;
        const size_t next = result.Out.find("\n== ", start);
        dumps.push_back(result.Out.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start));
        // Moves to the next header, or past the end of the output after the last dump.
        at = next == std::string::npos ? result.Out.size() : next + 1;
    }
    return dumps;
}

// The number of documents in each generated corpus.
constexpr int CorpusSize = 150;

TEST(XmlReference, WrittenFilesReadTheSameInEtreeAndXmllint)
{
    const std::string folder = MakeTestFolder("written");
    Corpus corpus(19);
    std::vector<std::string> files, ours;
    for (int i = 0; i < CorpusSize; ++i) {
        TAXmlParser parser(nullptr);
        // The root is filled three levels deep, with multi-line text, for the writer to save.
        corpus.Fill(parser.XmlNodes().AddNode(xntElement, "root"), 3, true);
        parser.BuildXml();
        files.push_back(folder + "/" + std::to_string(i) + ".xml");
        ASSERT_TRUE(parser.SaveToFile(files.back())) << parser.LastError();
        // Reloads the file it just saved and dumps what it reads back. Both sides therefore
        // compare a reading of the same bytes, not the generated tree.
        ASSERT_TRUE(parser.LoadFromFile(files.back()));
        std::string dump;
        // Dumped unsorted and exact: the written files must match to the character.
        Dump(*parser.XmlNodes().GetNode(0), false, false, dump);
        ours.push_back(dump);
    }
    for (const char* reader : {"etree", "xmllint"}) {
        const std::vector<std::string> theirs = ReferenceDumps(reader, false, files);
        ASSERT_EQ(theirs.size(), files.size()) << reader;
        for (int i = 0; i < CorpusSize; ++i) {
            std::string dump = ours[i];
            // ours holds the unsorted dump, so the file is read again and dumped with sorted
            // attributes for xmllint.
            if (std::string(reader) == "xmllint") { // canonical form: attributes sorted
                TAXmlParser parser(nullptr);
                parser.LoadFromFile(files[i]);
                dump.clear();
                Dump(*parser.XmlNodes().GetNode(0), true, false, dump);
            }
            EXPECT_EQ(dump, theirs[i]) << reader << " " << files[i];
        }
    }
}

// Markup written by hand: white space between and inside tags, references, a declared entity,
// Latin-1 bytes under an ISO-8859-1 label.
std::string HandWritten(Corpus& Random, const TAXmlNode& Node)
{
    // A line break inside a tag joins its neighbours (lines join without a separator), so one
    // blank always comes first.
    auto space = [&] { return std::string(" ") + std::string("\n\t  \r\n ").substr(Random.Pick(7), Random.Pick(3)); };
    auto text = [&](const std::string& Value) {
        // Only the first occurrence of that two-byte sequence becomes a reference to the entity
        // declared in the DOCTYPE. Any later ones reach the file as Latin-1 bytes.
        std::string s = EncodeCharEntities(Value);
        const size_t e = s.find("\xC3\xA9");
        if (e != std::string::npos)
            s.replace(e, 2, "&eacute;");
        return s;
    };
    switch (Node.Type) {
    case xntText:
        return text(Node.Value);
    case xntCData:
        // CDATA content comes from Words, whose pieces contain no ']', so it can never contain the
        // closing "]]>".
        return "<![CDATA[" + Node.Value + "]]>";
    case xntComment:
        // Comment text comes from Plain tokens joined by one blank, so it never contains "--".
        return "<!--" + Node.Value + "-->";
    case xntPI:
        // Takes the first character of the "k=..." entry as the pseudo-attribute name and writes
        // only the first entry, which is the only one Fill creates.
        return "<?" + Node.Name + " " + Node.Attributes.Strings(0).substr(0, 1) + "=\"" +
               Node.Attributes.ValueFromIndex(0) + "\"?>";
    case xntElement:
        break;
    }
    std::string s = "<" + Node.Name;
    // Each attribute is preceded by a random run of white space and gets "=" with or without
    // blanks around it.
    for (int i = 0; i < Node.Attributes.Count(); ++i)
        s += space() + Node.Attributes.Names(i) + (Random.Pick(2) ? " = " : "=") + "\"" +
             text(Node.Attributes.ValueFromIndex(i)) + "\"";
    // A childless element is written as an empty-element tag, with white space before "/>".
    if (Node.Children.Count() == 0)
        return s + space() + "/>";
    s += ">";
    for (int i = 0; i < Node.Children.Count(); ++i)
        s += (Random.Pick(2) ? space() : "") + HandWritten(Random, *Node.Children.GetNode(i));
    // The end tag gets white space before its ">", which XML allows after the name.
    return s + space() + "</" + Node.Name + space() + ">";
}

TEST(XmlReference, HandWrittenDocumentsReadAsXmllintReadsThem)
{
    const std::string folder = MakeTestFolder("handwritten");
    Corpus corpus(20);
    std::vector<std::string> files, ours;
    for (int i = 0; i < CorpusSize; ++i) {
        TAXmlParser source(nullptr);
        TAXmlNode* root = source.XmlNodes().AddNode(xntElement, "root");
        corpus.Fill(root, 3, false);
        // The prolog declares ISO-8859-1 and an internal subset that defines eacute as the
        // character reference 233.
        std::string document = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                               "<!DOCTYPE root [\n  <!ENTITY eacute \"&#233;\">\n]>\n" +
                               HandWritten(corpus, *root) + "\n";
        std::string latin1;
        // Folds each two-byte sequence led by 0xC2 or 0xC3 into one byte: ((lead & 3) << 6) |
        // (next & 0x3F). For C3 A9 that is 0xC0 | 0x29 = 0xE9. The loop consumes the second byte
        // through ++k.
        for (size_t k = 0; k < document.size(); ++k) {
            const unsigned char c = document[k];
            latin1 += c == 0xC2 || c == 0xC3 ? static_cast<char>(((c & 0x03) << 6) | (document[++k] & 0x3F))
                                             : static_cast<char>(c);
        }
        files.push_back(folder + "/" + std::to_string(i) + ".xml");
        WriteFile(files.back(), latin1);
        TAXmlParser parser(nullptr);
        ASSERT_TRUE(parser.LoadFromFile(files.back()));
        // Expects the declaration, the DOCTYPE and the trailing line break to leave the root as
        // the only top-level node.
        ASSERT_EQ(parser.XmlNodes().Count(), 1) << files.back();
        std::string dump;
        // Sorted and collapsed, so the comparison ignores attribute order and the layout of white
        // space in hand-written values and texts.
        Dump(*parser.XmlNodes().GetNode(0), true, true, dump);
        ours.push_back(dump);
    }
    const std::vector<std::string> theirs = ReferenceDumps("xmllint", true, files);
    ASSERT_EQ(theirs.size(), files.size());
    for (int i = 0; i < CorpusSize; ++i)
        EXPECT_EQ(ours[i], theirs[i]) << files[i];
}

// The tree in system_xml_corpus.py's form: white space taken out, adjacent text and CDATA
// joined, instructions as their target and attribute text.
void SqueezedDump(const TAXmlNode& Node, std::string& Out)
{
    auto squeezed = [](std::string Text) {
        // The "&& c" is needed because strchr also finds the string's terminator, so without it
        // NUL characters would be removed as well.
        Text.erase(std::remove_if(Text.begin(), Text.end(), [](char c) { return std::strchr(" \t\r\n", c) && c; }),
                   Text.end());
        return Text;
    };
    Out += "E " + Node.Name + "\n";
    for (int i = 0; i < Node.Attributes.Count(); ++i)
        Out += "A " + Node.Attributes.Names(i) + "=" + squeezed(Node.Attributes.ValueFromIndex(i)) + "\n";
    std::string text;
    // Writes the joined run of text only when something is left after squeezing, then starts a new
    // run.
    auto flush = [&] {
        if (!text.empty())
            Out += "T " + text + "\n";
        text.clear();
    };
    for (int i = 0; i < Node.Children.Count(); ++i) {
        const TAXmlNode& child = *Node.Children.GetNode(i);
        // Text and CDATA children add to one run until another kind of child ends it.
        if (child.Type == xntText || child.Type == xntCData) {
            text += squeezed(child.Value);
            continue;
        }
        flush();
        if (child.Type == xntComment) {
            Out += "C " + squeezed(child.Value) + "\n";
        } else if (child.Type == xntPI) {
            std::string data;
            // The pseudo-attributes are joined with no blank, and the target is followed directly
            // by the squeezed data. For target pi with k="p5" the line is P pik="p5".
            for (int k = 0; k < child.Attributes.Count(); ++k)
                data += child.Attributes.Names(k) + "=\"" + child.Attributes.ValueFromIndex(k) + "\"";
            Out += "P " + child.Name + squeezed(data) + "\n";
        } else {
            SqueezedDump(child, Out);
        }
    }
    // Writes any text that follows the last non-text child.
    flush();
    Out += "/\n";
}

TEST(XmlReference, SystemFilesReadAsExpatReadsThem)
{
    // The script chooses the files itself. For each one it prints a "== " line with the path,
    // followed by its dump.
    const TCommandResult result =
        RunCommand({"python3", std::string(XMLLANG_TEST_DIR) + "/system_xml_corpus.py"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const std::string& out = result.Out;
    int files = 0, differing = 0;
    for (size_t at = out.find("== "); at != std::string::npos;) {
        const size_t nameEnd = out.find('\n', at);
        // The path runs from after the "== " to the end of the header line.
        const std::string file = out.substr(at + 3, nameEnd - at - 3);
        const size_t next = out.find("\n== ", nameEnd);
        const std::string theirs = out.substr(nameEnd + 1, next == std::string::npos ? std::string::npos : next + 1 - nameEnd - 1);
        // Past the last dump, at becomes npos, which ends the loop.
        at = next == std::string::npos ? next : next + 1;
        ++files;
        TAXmlParser parser(nullptr);
        ASSERT_TRUE(parser.LoadFromFile(file)) << file << ": " << parser.LastError();
        const TAXmlNode* root = nullptr;
        // The first element among the top-level nodes is the root, which skips leading
        // instructions and comments. A file without one dumps as empty.
        for (int i = 0; i < parser.XmlNodes().Count() && root == nullptr; ++i)
            if (parser.XmlNodes().GetNode(i)->Type == xntElement)
                root = parser.XmlNodes().GetNode(i);
        std::string ours;
        if (root != nullptr)
            SqueezedDump(*root, ours);
        // Only the first 20 differing files are reported in detail. Because of the short-circuit,
        // differing is only incremented when the dumps differ, so it still counts every one.
        if (ours != theirs && ++differing <= 20) {
            size_t line = 0, same = 0;
            while (same < ours.size() && same < theirs.size() && ours[same] == theirs[same])
                line += ours[same++] == '\n' ? 1 : 0;
            // Shows up to 40 characters before the difference and 120 in all from there, on both
            // sides.
            ADD_FAILURE() << file << " differs from line " << line + 1 << ": ours \""
                          << ours.substr(same - std::min<size_t>(same, 40), 120) << "\", expat's \""
                          << theirs.substr(same - std::min<size_t>(same, 40), 120) << "\"";
        }
    }
    EXPECT_EQ(differing, 0) << "of " << files << " files";
    // The iso-codes files (installed by the setup script) are among them.
    EXPECT_GE(files, 8);
}

} // namespace
