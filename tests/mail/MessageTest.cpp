/*
 * Tests of loading, saving, composing and reading mail messages through TARfc822Message and its
 * parts. A Python script makes a corpus of message files and walks them, printing for each file a
 * block headed "== path" whose lines are hex-encoded fields joined by "|". Tree renders a loaded
 * message in the same form, and PythonTree cuts one file's block out of the script's output. Saved
 * and WithoutAddedDate reduce both sides to what a save keeps. Other tests write small files by
 * hand and check parts, payloads, file names, asynchronous loads driven by PumpUntil, part reading
 * and composition.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "mail/Message.h"
#include "mail/MessageText.h"
#include "mail/ReferenceScript.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "support/Command.h"
#include "support/PumpUntil.h"
#include "support/TestEnvironment.h"

namespace {

std::string Bytes(TMemoryStream& Stream)
{
    // Copies the stream's whole contents from its memory, whatever its position. Embedded NUL
    // bytes are kept because the length is given.
    return std::string(reinterpret_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

void WriteFile(const std::string& Path, const std::string& Bytes)
{
    // Goes through a memory stream so that any bytes, NUL included, reach the file unchanged.
    TMemoryStream stream;
    stream.Write(Bytes.data(), Bytes.size());
    stream.SaveToFile(Path);
}

std::string Repeat(const std::string& Piece, int Times)
{
    std::string text;
    for (int i = 0; i < Times; ++i)
        text += Piece;
    return text;
}

std::string Unix(std::string Text)
{
    // Only the CR of each CR LF pair is erased; a lone CR stays. After the erase, at points at the
    // LF, so the search resumes there. Example: "a\r\n\r\nb" becomes "a\n\nb".
    for (size_t at = Text.find("\r\n"); at != std::string::npos; at = Text.find("\r\n", at))
        Text.erase(at, 1);
    return Text;
}

std::string Line(const std::vector<std::string>& Fields)
{
    std::string line;
    // Each field is hex-encoded before joining, so a field holding "|" or a line break cannot
    // split the line. Fields gives back the plain values when these lines are read.
    for (const std::string& field : Fields)
        line += (line.empty() ? "" : "|") + Hex(field);
    return line;
}

// The message as the corpus script prints it: the header texts, then per part its parent
// index, type, encoding, file name, parameters and payload.
std::vector<std::string> Tree(TARfc822Message& Message)
{
    // The subject line comes first in every tree. The date, from and to lines follow only when
    // present, in that order.
    std::vector<std::string> lines = {Line({"H", "subject", Message.Subject})};
    TARfc822DateTime& date = Message.Date;
    // The date line is written only when the header has a Date field, so a message without one
    // matches script output without one.
    if (!Message.FindFieldValue("Date", false).empty())
        lines.push_back(Line({"H", "date", std::to_string(date.Year()), std::to_string(date.Month()),
                              std::to_string(date.Day()), std::to_string(date.Hour()), std::to_string(date.Minute()),
                              std::to_string(date.Second()), std::to_string(date.TimeZone())}));
    const TARfc822Address& from = Message.Originator.Address();
    if (!from.ShortAddress().empty())
        lines.push_back(Line({"H", "from", from.FullName(), from.ShortAddress()}));
    // Only To recipients are listed; Cc and Bcc are left out of the comparison.
    for (int i = 0; i < Message.Recipients.Count(); ++i)
        if (Message.Recipients.Items(i)->Type == atTo)
            lines.push_back(Line({"H", "to", Message.Recipients.Items(i)->Address().FullName(),
                                  Message.Recipients.Items(i)->Address().ShortAddress()}));
    std::vector<std::string> extra;
    for (int i = 0; i < Message.GetHeader().Count(); ++i) {
        const std::string name = LowerCase(Message.GetHeader().GetFieldName(i));
        // Only X- fields are compared. Their values lose CR and LF, so a folded field compares
        // equal to an unfolded reading of it.
        if (name.rfind("x-", 0) == 0)
            extra.push_back(Line({"H", name, RemoveChars(Message.GetHeader().GetValue(i), "\r\n")}));
    }
    // Sorting means the order of the X- fields within the header does not matter.
    std::sort(extra.begin(), extra.end());
    lines.insert(lines.end(), extra.begin(), extra.end());

    TARfc822PartList& parts = Message.BodyStructure;
    for (int i = 0; i < parts.Count(); ++i) {
        TARfc822Part& part = *parts.Items(i);
        // Parent is the BodyStructure index of the part whose Id matches ParentId. A ParentId of 0
        // keeps -1, marking a top-level part.
        int parent = -1;
        for (int k = 0; k < parts.Count(); ++k)
            if (part.ParentId != 0 && parts.Items(k)->Id == part.ParentId)
                parent = k;
        // Anything after a ";" is cut and the rest is trimmed and lowercased, so "Text/Plain; x"
        // gives "text/plain".
        const std::string type = LowerCase(Trim(part.Content.Type().substr(0, part.Content.Type().find(';'))));
        std::set<std::string> names;
        for (int k = 0; k < part.Content.AttributeList.Count(); ++k) {
            const std::string name = LowerCase(Trim(part.Content.AttributeList.Names(k)));
            // Each name loses everything from its first "*" on, so RFC 2231 pieces such as
            // filename*0* and filename*1 collapse into one filename entry. The set also sorts the
            // names and drops duplicates, and boundary is skipped.
            if (!name.empty() && name.substr(0, name.find('*')) != "boundary")
                names.insert(name.substr(0, name.find('*')));
        }
        std::string parameters;
        // The parameters are joined as name=value with ";" between them, in name order, each value
        // taken from Content.Parameter.
        for (const std::string& name : names)
            parameters += (parameters.empty() ? "" : ";") + name + "=" + part.Content.Parameter(name);
        std::string payload;
        // A multipart container has no payload of its own, so its field stays empty.
        if (type.rfind("multipart/", 0) != 0) {
            TMemoryStream stream;
            // rdtNone exports the decoded bytes, as the base64 part in the MessagePart test shows.
            part.Export(stream, rdtNone);
            payload = Bytes(stream);
            // Quoted-printable payloads are compared with LF line ends; PythonTree does the same
            // to the script's side.
            if (part.Content.Encoding() == "quoted-printable")
                payload = Unix(payload);
        }
        lines.push_back(Line({"P", std::to_string(parent), type, part.Content.Encoding(), part.FileName, parameters,
                              payload}));
    }
    return lines;
}

std::vector<std::string> PythonTree(const std::string& Output, const std::string& File)
{
    std::vector<std::string> lines;
    // Returns no lines when the output has no block for the file.
    size_t at = Output.find("== " + File + "\n");
    if (at == std::string::npos)
        return lines;
    // Skips past the "== path" line itself.
    at = Output.find('\n', at) + 1;
    // The block ends at the next line that starts with "== ", or at the end of the output.
    while (at < Output.size() && Output.compare(at, 3, "== ") != 0) {
        const size_t end = Output.find('\n', at);
        std::string line = Output.substr(at, end - at);
        // Seven fields mark a part line (P, parent, type, encoding, name, parameters, payload).
        // Its name goes through SafeFileName and a quoted-printable payload gets LF line ends,
        // matching what Tree gives.
        std::vector<std::string> f = Fields(line);
        // The loader gives a part's file name as the name made safe for a folder.
        if (f.size() == 7)
            line = Line({f[0], f[1], f[2], f[3], SafeFileName(f[4]), f[5],
                         f[3] == "quoted-printable" ? Unix(f[6]) : f[6]});
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// A tree line as a save keeps it: the text bodies are written again from Body and HtmlBody (as
// quoted-printable or 7bit, lines ended by CR LF), so their encoding and line ends may change.
std::vector<std::string> Saved(const std::vector<std::string>& Tree)
{
    std::vector<std::string> lines;
    for (const std::string& line : Tree) {
        std::vector<std::string> f = Fields(line);
        // Header lines pass through unchanged.
        if (f[0] != "P") {
            lines.push_back(line);
            continue;
        }
        std::string payload = f[6];
        // For text parts every line end, CR LF or lone CR, becomes LF, and trailing line ends are
        // dropped: "a\r\nb\rc\r\n" gives "a\nb\nc".
        if (f[2].rfind("text/", 0) == 0) {
            payload = Unix(payload);
            std::replace(payload.begin(), payload.end(), '\r', '\n');
            while (!payload.empty() && payload.back() == '\n')
                payload.pop_back();
        }
        // The encoding field f[3] is left out, since a save may write a text body with another
        // encoding.
        lines.push_back(Line({f[0], f[1], f[2], f[4], f[5], payload}));
    }
    return lines;
}

// The saved tree without the Date a save writes into a message that had none.
std::vector<std::string> WithoutAddedDate(std::vector<std::string> After, const std::vector<std::string>& Before)
{
    // The lines are hex-encoded, so the prefix is built with Hex too, to match the start of a date
    // line.
    const std::string date = Hex("H") + "|" + Hex("date") + "|";
    auto isDate = [&](const std::string& Line) { return Line.rfind(date, 0) == 0; };
    // Date lines are removed from After only when Before had none. A date that was already there
    // still has to match.
    if (std::none_of(Before.begin(), Before.end(), isDate))
        After.erase(std::remove_if(After.begin(), After.end(), isDate), After.end());
    return After;
}

std::string Script()
{
    // The corpus script lies in the folder that MAIL_TEST_DIR names.
    return std::string(MAIL_TEST_DIR) + "/message_corpus.py";
}

class MessageCorpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTestFolder("corpus");
        // The script's make command writes the corpus into the folder and prints one path per
        // line.
        const TCommandResult made = RunCommand({"python3", Script(), "make", folder, "21"});
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
        // Each complete line is one file path; any text after the last LF is not taken.
        for (size_t at = 0, end; (end = made.Out.find('\n', at)) != std::string::npos; at = end + 1)
            files.push_back(made.Out.substr(at, end - at));
        ASSERT_GT(files.size(), 50u);
    }

    std::string Walk(const std::vector<std::string>& Files)
    {
        // One python3 run walks all the files. Its output holds one block per file, which
        // PythonTree cuts apart.
        std::vector<std::string> args = {"python3", Script(), "walk"};
        args.insert(args.end(), Files.begin(), Files.end());
        const TCommandResult walked = RunCommand(args);
        EXPECT_EQ(walked.ExitCode, 0) << walked.Err;
        return walked.Out;
    }

    std::string folder;
    std::vector<std::string> files;
};

TEST_F(MessageCorpus, PartTreesAndPayloadsAsPythonReadsThem)
{
    const std::string theirs = Walk(files);
    for (const std::string& file : files) {
        TARfc822Message message(nullptr);
        ASSERT_TRUE(message.Load(file));
        // The tree of each loaded file must equal the script's reading of the same file, line for
        // line.
        EXPECT_EQ(Tree(message), PythonTree(theirs, file)) << file;
    }
}

TEST_F(MessageCorpus, LoadSaveLoadKeepsStructureAndPayloads)
{
    std::vector<std::string> saved;
    for (const std::string& file : files) {
        TARfc822Message message(nullptr);
        ASSERT_TRUE(message.Load(file));
        const std::vector<std::string> before = Tree(message);
        // The copy sits next to the original, with ".saved" added to its name.
        const std::string copy = file + ".saved";
        ASSERT_TRUE(message.Save(copy)) << file;
        TARfc822Message again(nullptr);
        ASSERT_TRUE(again.Load(copy));
        // Both trees pass through Saved. A Date added by the save is removed from the reloaded
        // side only when the original had none.
        EXPECT_EQ(WithoutAddedDate(Saved(Tree(again)), before), Saved(before)) << file;
        saved.push_back(copy);
    }
    // Python reads the saved files to the same header texts, parameters and payloads as the
    // originals.
    const std::string originals = Walk(files), copies = Walk(saved);
    // Each copy's reading is compared with the original's reading, both reduced the same way.
    for (size_t i = 0; i < files.size(); ++i) {
        const std::vector<std::string> original = PythonTree(originals, files[i]);
        EXPECT_EQ(WithoutAddedDate(Saved(PythonTree(copies, saved[i])), original), Saved(original)) << files[i];
    }
}

// Random damage to the corpus files: the loader ends, every part lies inside the file, the
// counts and decoded sizes stay within what the file can hold, and a save writes a bounded file
// that loads again. The sanitizer build is where this counts.
TEST_F(MessageCorpus, MutatedFilesLoadSafely)
{
    const char* env = std::getenv("TIKKORA_MUTATIONS");
    // The round count comes from TIKKORA_MUTATIONS when it is set. atoi gives 0, and so no rounds,
    // for a value that is not a number.
    const int rounds = env != nullptr ? std::atoi(env) : 2000;
    const std::string exports = MakeTestFolder("exports");
    // A fixed seed makes every run apply the same edits, so a failing round can be repeated.
    std::mt19937 random(33);
    // Returns a number from 0 to n - 1, so n must be at least 1. For byte positions, the non-empty
    // check in the edit loop keeps that true.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    // The literal holds an embedded NUL. sizeof specials - 1 leaves out only the terminating NUL,
    // so the embedded one can still be picked.
    static const char specials[] = "-=\r\n:;\"/\\.\0 bB*%'";
    // The fragments are line ends and folding, uuencode begin and end lines, encoded-word starts
    // and ends, an RFC 2231 section, and a multipart header with boundary lines for the boundary
    // b.
    static const std::string pieces[] = {"\r\n", "\n", "\r\n\r\n", "\n\n", "\r\n ", "begin 644 x.bin\r\n", "end\r\n",
                                         "=?UTF-8?B?", "=?ISO-8859-1?Q?=E9", "?=", "filename*0*=UTF-8''%C3",
                                         "Content-Type: multipart/mixed; boundary=\"b\"\r\n", "--b\r\n", "--b--"};
    const std::string target = folder + "/mutated.eml";
    for (int round = 0; round < rounds; ++round) {
        // The rounds cycle through the corpus files in order.
        std::string bytes = ReadFile(files[round % files.size()]);
        const size_t quote = bytes.find("boundary=\"");
        // Takes the file's first quoted boundary, so inserted boundary lines use a boundary the
        // file declares, or b when there is none.
        const std::string boundary =
            quote == std::string::npos ? "b" : bytes.substr(quote + 10, bytes.find('"', quote + 10) - quote - 10);
        // Each round makes one to six edits, and the loop stops early if the edits empty the file.
        for (size_t edits = 1 + pick(6); edits > 0 && !bytes.empty(); --edits) {
            const size_t at = pick(bytes.size());
            // Case 0 replaces one byte, 1 erases 1 to 40 bytes, and 2 inserts a copy of up to 59
            // bytes from elsewhere in the file. Case 3 inserts a boundary line, a closing one when
            // pick(3) gives 0. Case 4 inserts one of the fragments.
            switch (pick(5)) {
            case 0: bytes[at] = specials[pick(sizeof specials - 1)]; break;
            case 1: bytes.erase(at, 1 + pick(40)); break;
            case 2: bytes.insert(at, bytes.substr(pick(bytes.size()), pick(60))); break;
            case 3: bytes.insert(at, "\r\n--" + boundary + (pick(3) ? "" : "--") + "\r\n"); break;
            case 4: bytes.insert(at, pieces[pick(std::size(pieces))]); break;
            }
        }
        WriteFile(target, bytes);
        const int64_t size = static_cast<int64_t>(bytes.size());
        // The newline count plus one is used as the bound for the part, line and recipient checks
        // below.
        const int lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
        TARfc822Message message(nullptr);
        ASSERT_TRUE(message.Load(target));
        // Size must equal the file length exactly, damaged or not.
        ASSERT_EQ(message.Size(), size);
        ASSERT_LE(message.BodyStructure.Count(), lines);
        ASSERT_LE(message.FindFieldValue("Subject", false).size(), bytes.size());
        // Decoded text may grow, but never past twice the file size plus two.
        ASSERT_LE(message.Body.Text().size(), 2 * bytes.size() + 2);
        ASSERT_LE(message.HtmlBody.Text().size(), 2 * bytes.size() + 2);
        // There may be at most 40 recipients per line of the file.
        ASSERT_LE(message.Recipients.Count(), lines * 40);
        std::set<int> ids;
        for (int i = 0; i < message.BodyStructure.Count(); ++i) {
            TARfc822Part& part = *message.BodyStructure.Items(i);
            ASSERT_GE(part.StartPos, 0);
            ASSERT_GE(part.Size, 0);
            // Every part must lie within the file: start and size are not negative, and start plus
            // size is at most the file size.
            ASSERT_LE(part.StartPos + part.Size, size) << part.Id;
            ASSERT_LE(part.Lines, lines);
            // Ids must be unique, and each parent's Id must already have been seen, so parents
            // come before their children.
            ASSERT_TRUE(ids.insert(part.Id).second) << "two parts numbered " << part.Id;
            ASSERT_TRUE(part.ParentId == 0 || ids.count(part.ParentId)) << "a parent after its child";
            // A part's file name must hold no "/"; named parts are then exported under the exports
            // folder.
            EXPECT_EQ(part.FileName.find('/'), std::string::npos);
            TMemoryStream decoded;
            ASSERT_TRUE(part.Export(decoded, rdtNone));
            // Decoding may at most double the part's bytes, plus two.
            ASSERT_LE(decoded.Size(), 2 * part.Size + 2);
            // The export's result is not checked here.
            if (!part.FileName.empty())
                part.Export(exports + "/" + part.FileName, rdtNone);
            // Reading one line must not return more bytes than the part holds.
            ASSERT_LE(part.ReadLine().size(), static_cast<size_t>(part.Size));
        }
        TMemoryStream out;
        ASSERT_TRUE(message.Save(out));
        // The saved size is bounded by ten times the file size plus 4096 bytes for each part and
        // one more.
        ASSERT_LE(out.Size(), 10 * size + 4096 * (message.BodyStructure.Count() + 1));
        const std::string again = folder + "/again.eml";
        WriteFile(again, Bytes(out));
        TARfc822Message reloaded(nullptr);
        ASSERT_TRUE(reloaded.Load(again));
        // Reloading the save may give at most twice the part count plus one.
        ASSERT_LE(reloaded.BodyStructure.Count(), 2 * message.BodyStructure.Count() + 1);
    }
    // Nothing was written outside the export folder.
    EXPECT_EQ(RunCommand({"sh", "-c", "ls -A " + ShellQuote(folder) + " | grep -v -e '\\.eml$' | wc -l"}).Out, "0\n");
}

TEST(Message, PlainBodiesUuencodedBlocksAndEdges)
{
    const std::string folder = MakeTestFolder("plain");
    // No empty line and no multipart type: all of it is the header.
    WriteFile(folder + "/header.eml", "Subject: only\r\nX-A: b\r\n");
    TARfc822Message message(nullptr);
    ASSERT_TRUE(message.Load(folder + "/header.eml"));
    EXPECT_EQ(message.Subject, "only");
    EXPECT_EQ(message.BodyStructure.Count(), 0);
    EXPECT_EQ(message.Body.Count(), 0);

    // The length is given because the bytes hold NUL, which would end a plain C string.
    WriteFile(folder + "/blob", std::string("\0\1\2binary\xff", 10));
    // The name in the begin line carries folders; the loaded part must keep only its last
    // component.
    const TCommandResult uu = RunCommand({"uuencode", folder + "/blob", "../evil/blob.bin"});
    // The Subject is an RFC 2047 word, and the Cc display name holds a comma inside quotes. The
    // Received field carries an IP in brackets and a date.
    WriteFile(folder + "/uu.eml", "Subject: =?ISO-8859-1?Q?caf=E9?=\r\nTo: a@b.c\r\nCc: \"Doe, J\" <j@d.e>\r\n"
                                  "Received: from x.example ([192.168.1.1]) by y.example; Mon, 05 Feb 2001 13:05:09 +0100\r\n"
                                  "\r\nfirst paragraph\r\n\r\n" + uu.Out + "second paragraph\r\n");
    ASSERT_TRUE(message.Load(folder + "/uu.eml"));
    EXPECT_EQ(message.Subject, "caf\xC3\xA9");
    // The plain text, the uuencoded block and what follows it make three parts; the block is the
    // second, with Id 2.
    ASSERT_EQ(message.BodyStructure.Count(), 3);
    EXPECT_EQ(message.BodyStructure.Items(0)->Type, ptMime);
    TARfc822Part& block = *message.BodyStructure.Items(1);
    EXPECT_EQ(block.Type, ptUuCode);
    EXPECT_EQ(block.Id, 2);
    EXPECT_EQ(block.FileName, "blob.bin"); // no folder from the message
    TMemoryStream decoded;
    ASSERT_TRUE(block.Export(decoded, rdtNone));
    EXPECT_EQ(Bytes(decoded), std::string("\0\1\2binary\xff", 10));
    // Body holds only the text before the block, with its empty line.
    EXPECT_EQ(message.Body.Text(), "first paragraph\r\n\r\n");
    // The comma inside quotes does not split the Cc address, so there are two recipients: To and
    // Cc.
    EXPECT_EQ(message.Recipients.Count(), 2);
    EXPECT_EQ(message.Recipients.Items(1)->Type, atCc);
    ASSERT_EQ(message.RouteList.Count(), 1);
    EXPECT_EQ(message.RouteList.Items(0)->FromIp, "192.168.1.1");
    // A name given with a trailing colon still finds the field, whose value begins "from x".
    EXPECT_EQ(message.FindFieldValue("received:", false).substr(0, 6), "from x");

    // A missing file: false, the contents stay.
    EXPECT_FALSE(message.Load(folder + "/missing.eml"));
    // A failed load leaves the three parts of the previous load in place.
    EXPECT_EQ(message.BodyStructure.Count(), 3);

    const struct {
        std::string name;
        std::string safe;
    } names[] = {{"../../etc/passwd", "passwd"}, {"a\\b\\c.txt", "c.txt"}, {"..", "_.."}, {"nul.txt", "_nul.txt"},
                 {"COM1", "_COM1"}, {"x\ty\x01.bin", "x_y_.bin"}, {"ok.txt", "ok.txt"},
                 // At most 255 bytes, cut between characters, the extension kept when it is short.
                 {std::string(255, 'n'), std::string(255, 'n')},
                 {std::string(256, 'n'), std::string(255, 'n')},
                 {Repeat("\xC3\xA9", 150) + ".pdf", Repeat("\xC3\xA9", 125) + ".pdf"},
                 {"a." + std::string(300, 'x'), "a." + std::string(253, 'x')}};
    // Folder components before either separator are dropped, reserved device names and ".." get a
    // leading "_", and control characters become "_". Longer names are cut to 255 bytes between
    // characters: 150 two-byte characters plus ".pdf" (304 bytes) keep 125 of them, 254 bytes,
    // since a 126th would reach 256. A 300-byte extension is not kept, so that name is simply cut
    // at 255.
    for (const auto& n : names)
        EXPECT_EQ(SafeFileName(n.name), n.safe) << n.name;
}

// Mended: a plain body that begins with a uuencoded block (as sharutils' uuencode and Python's
// binascii write one), with text after it or none. The block is a file of its own, never Body;
// Body is the text as written. Saved and loaded again, the block gives its bytes unchanged, and
// Python reads the saved message to the same file.
TEST(Message, AUuencodedBlockAtTheStartOfABodyStaysAFileThroughASave)
{
    const std::string folder = MakeTestFolder("uu-first");
    std::mt19937 random(35);
    // 1500 random bytes from a fixed seed, so each run checks the same data.
    std::string blob(1500, '\0');
    for (char& c : blob)
        c = static_cast<char>(random());
    WriteFile(folder + "/blob", blob);
    // uuencode writes the block in its own form. The Python form below ends lines with CR LF and
    // writes a lone backtick as the empty last line.
    const TCommandResult sharutils = RunCommand({"uuencode", folder + "/blob", "blob.bin"});
    ASSERT_EQ(sharutils.ExitCode, 0) << sharutils.Err;
    // Each 45-byte slice becomes one line. l[:-1] drops the LF that b2a_uu appends, so the line
    // can end in CR LF instead.
    const TCommandResult python = RunCommand(
        {"python3", "-c",
         "import binascii, sys\n"
         "data = open(sys.argv[1], 'rb').read()\n"
         "lines = [binascii.b2a_uu(data[i:i + 45], backtick=True) for i in range(0, len(data), 45)]\n"
         "sys.stdout.buffer.write(b'begin 644 blob.bin\\r\\n' + b''.join(l[:-1] + b'\\r\\n' for l in lines) +\n"
         "                        b'`\\r\\nend\\r\\n')\n",
         folder + "/blob"});
    ASSERT_EQ(python.ExitCode, 0) << python.Err;
    // Finds the block by its file name, or returns nullptr when no part carries that name.
    const auto uuPart = [](TARfc822Message& Message) -> TARfc822Part* {
        for (int i = 0; i < Message.BodyStructure.Count(); ++i)
            if (Message.BodyStructure.Items(i)->FileName == "blob.bin")
                return Message.BodyStructure.Items(i);
        return nullptr;
    };
    for (const std::string& block : {sharutils.Out, python.Out}) {
        // Each block is checked with no text after it and with two paragraphs after it.
        for (const std::string after : {"", "the text after it\r\n\r\nand a second paragraph\r\n"}) {
            const std::string file = folder + "/uu.eml", saved = folder + "/saved.eml";
            // The block begins the body directly after the header's empty line.
            WriteFile(file, "Subject: uu\r\nTo: a@b.c\r\n\r\n" + block + after);
            TARfc822Message message(nullptr);
            ASSERT_TRUE(message.Load(file));
            TARfc822Part* part = uuPart(message);
            ASSERT_NE(part, nullptr) << block << after;
            EXPECT_EQ(part->Type, ptUuCode);
            TMemoryStream decoded;
            ASSERT_TRUE(part->Export(decoded, rdtNone));
            EXPECT_EQ(Bytes(decoded), blob);
            // Body must be exactly the text after the block, which is empty in the first case.
            EXPECT_EQ(message.Body.Text(), after) << block;

            // After a save and a reload, the block's bytes and Body must come back unchanged.
            ASSERT_TRUE(message.Save(saved));
            TARfc822Message again(nullptr);
            ASSERT_TRUE(again.Load(saved));
            part = uuPart(again);
            ASSERT_NE(part, nullptr) << ReadFile(saved);
            TMemoryStream reloaded;
            ASSERT_TRUE(part->Export(reloaded, rdtNone));
            EXPECT_EQ(Bytes(reloaded), blob) << ReadFile(saved);
            EXPECT_EQ(again.Body.Text(), after) << ReadFile(saved);

            // Python's reading of the saved file must carry the same bytes in the payload field of
            // the blob.bin part.
            std::string theirs;
            for (const std::string& line : PythonTree(RunCommand({"python3", Script(), "walk", saved}).Out, saved))
                if (Fields(line)[0] == "P" && Fields(line)[4] == "blob.bin")
                    theirs = Fields(line)[6];
            EXPECT_EQ(theirs, blob) << ReadFile(saved);
        }
    }
}

// Mended: where the header ends, empty parts, a missing closing boundary, a body of one empty
// line, a single part's file name. Each case: the file, then per part its file name and its
// decoded payload.
TEST(Message, BodiesAndPartsAtTheEdges)
{
    const std::string folder = MakeTestFolder("edges");
    // Each expected entry is a part's name and payload joined by "|", and a multipart container
    // gives "|". The first case's header ends at LF LF and its body keeps its mixed line ends. In
    // the third, a part cut off by the file end loses its last line end. The long name keeps
    // ".bin" with 251 n's, 255 bytes.
    const struct {
        std::string file;
        std::vector<std::string> parts;
    } cases[] = {
        {"Subject: lf\n\nbody\r\n\r\nmore\n", {"|body\r\n\r\nmore\n"}},
        {"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n--b\r\n"
         "Content-Type: text/plain\r\n\r\n\r\n--b\r\n\r\nx\r\n--b--\r\n",
         {"|", "|", "|", "|x"}},
        {"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\nfirst\r\n--b\r\n\r\nlast\r\n",
         {"|", "|first", "|last"}},
        {"Subject: empty line\r\n\r\n\r\n", {"|\r\n"}},
        {"Subject: none\r\n\r\n", {"|"}},
        {"Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment;\r\n filename*=UTF-8''caf%C3%A9.bin\r\n\r\nAAEC\r\n",
         {"caf\xC3\xA9.bin|" + std::string("\0\1\2", 3)}},
        // Mended: a tab inside a quoted name is a character of the name, made safe like any other.
        {"Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain; name=\"a\tb.txt\"\r\n\r\n"
         "x\r\n--b\r\nContent-Disposition: attachment; filename=\"x\ty.bin\"\r\n\r\ny\r\n--b--\r\n",
         {"|", "a_b.txt|x", "x_y.bin|y"}},
        {"Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"x\ty.bin\"\r\n\r\nz",
         {"x_y.bin|z"}},
        // Mended: a name too long for a file is shortened (keeping its extension); the part exports
        // under it.
        {"Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
             std::string(300, 'n') + ".bin\"\r\n\r\nz",
         {std::string(251, 'n') + ".bin|z"}},
    };
    // Payloads are exported only for parts that are not multipart. Parts that have a name are also
    // exported to a file, which must succeed.
    for (const auto& c : cases) {
        WriteFile(folder + "/m.eml", c.file);
        TARfc822Message message(nullptr);
        ASSERT_TRUE(message.Load(folder + "/m.eml"));
        std::vector<std::string> parts;
        for (int i = 0; i < message.BodyStructure.Count(); ++i) {
            TARfc822Part& part = *message.BodyStructure.Items(i);
            TMemoryStream payload;
            if (LowerCase(part.Content.Type()).rfind("multipart/", 0) != 0)
                part.Export(payload, rdtNone);
            parts.push_back(part.FileName + "|" + Bytes(payload));
            if (!part.FileName.empty()) {
                EXPECT_TRUE(part.Export(folder + "/" + part.FileName, rdtNone)) << part.FileName;
            }
        }
        EXPECT_EQ(parts, c.parts) << c.file;
        // A save writes empty parts empty: loading it again gives the same parts.
        TMemoryStream saved;
        ASSERT_TRUE(message.Save(saved));
        WriteFile(folder + "/saved.eml", Bytes(saved));
        TARfc822Message again(nullptr);
        ASSERT_TRUE(again.Load(folder + "/saved.eml"));
        EXPECT_EQ(again.BodyStructure.Count(), message.BodyStructure.Count()) << Bytes(saved);
    }

    // A damaged header with two Content-Type fields saves with the one it was read by.
    WriteFile(folder + "/two.eml", "Content-Type: text/plain\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                                   "--b\r\n\r\nx\r\n--b--\r\n");
    TARfc822Message two(nullptr);
    ASSERT_TRUE(two.Load(folder + "/two.eml"));
    // Only one part: the loader followed the first Content-Type, text/plain, so the boundary lines
    // are body text.
    ASSERT_EQ(two.BodyStructure.Count(), 1);
    TMemoryStream saved;
    ASSERT_TRUE(two.Save(saved));
    const std::string text = Bytes(saved);
    // The save keeps that reading, so "multipart" appears nowhere in it.
    EXPECT_EQ(text.find("multipart"), std::string::npos) << text;
}

TEST(Message, ComposeAndSave)
{
    const std::string folder = MakeTestFolder("compose");
    std::mt19937 random(34);
    // 300 KiB of random bytes from a fixed seed, written as a base64 attachment over many lines.
    std::string big(300 * 1024, '\0');
    for (char& c : big)
        c = static_cast<char>(random());
    WriteFile(folder + "/big.bin", big);
    WriteFile(folder + "/notes.txt", "line one\r\nline two\r\n");

    TARfc822Message message(nullptr);
    message.Init();
    // A long subject with one UTF-8 word in it, so writing it needs both encoding and folding;
    // Python below must read it back exactly.
    message.Subject = std::string(60, 'w') + " caf\xC3\xA9 " + std::string(150, 'x');
    message.Originator.Address().SetFullAddress("Ren\xC3\xA9 <rene@example.org>");
    message.Recipients.AddAddresses("to@example.org", atTo);
    message.Body.SetText("Hello,\r\nthe attachments. Gr\xC3\xBC\xC3\x9F" "e\r\n");
    message.HtmlBody.SetText("<html><body><p>Hello</p></body></html>");
    // The type and encoding are left empty. The name holds non-ASCII bytes and quotes, which
    // Python must read back as they are.
    message.AddAttachment(folder + "/big.bin", "r\xC3\xA9sum\xC3\xA9 \"1\".bin", "", "");
    message.AddAttachment(folder + "/notes.txt", "notes.txt", "text/plain", "quoted-printable");
    // Six parts: the mixed container, the alternative container, text, HTML and the two
    // attachments, as the indices of the Python tree below show.
    message.CreateBodyStructure();
    ASSERT_EQ(message.BodyStructure.Count(), 6);
    // An attachment given no type gets this type string.
    EXPECT_EQ(message.BodyStructure.Items(4)->Content.Type(), "application/octed-stream");
    const std::string file = folder + "/composed.eml";
    ASSERT_TRUE(message.Save(file));

    const TCommandResult walked = RunCommand({"python3", Script(), "walk", file});
    ASSERT_EQ(walked.ExitCode, 0) << walked.Err;
    std::vector<std::vector<std::string>> tree; // the parts' fields: P, parent, type, encoding, name, parameters, payload
    for (const std::string& line : PythonTree(walked.Out, file))
        if (Fields(line)[0] == "P")
            tree.push_back(Fields(line));
    ASSERT_EQ(tree.size(), 6u);
    EXPECT_EQ(tree[0][2], "multipart/mixed");
    EXPECT_EQ(tree[1][2], "multipart/alternative");
    // A composed text in UTF-8 says so; a name in UTF-8 is written in its RFC 2231 form.
    EXPECT_EQ(tree[2][5], "charset=utf-8");
    // Python returns the text body with LF line ends.
    EXPECT_EQ(tree[2][6], "Hello,\nthe attachments. Gr\xC3\xBC\xC3\x9F" "e\n");
    EXPECT_EQ(tree[4][4], "r\xC3\xA9sum\xC3\xA9 \"1\".bin");
    // The large attachment decodes to the same bytes.
    EXPECT_EQ(tree[4][6], big);
    EXPECT_EQ(Unix(tree[5][6]), "line one\nline two\n");
    // Python's default policy decodes encoded words, so the Subject and the display name compare
    // as plain text.
    const TCommandResult subject = RunCommand(
        {"python3", "-c", "import sys,email,email.policy;m=email.message_from_bytes(open(sys.argv[1],'rb').read(),"
                          "policy=email.policy.default);print(m['Subject']);print(m['From'].addresses[0].display_name)",
         file});
    EXPECT_EQ(subject.Out, std::string(60, 'w') + " caf\xC3\xA9 " + std::string(150, 'x') + "\nRen\xC3\xA9\n");

    // munpack in an empty folder extracts the same files.
    const std::string unpacked = MakeTestFolder("unpacked");
    // munpack runs inside the empty folder, so its output files land there.
    const TCommandResult munpack = RunCommand({"sh", "-c", "cd " + ShellQuote(unpacked) + " && munpack -q " + ShellQuote(file)});
    EXPECT_EQ(munpack.ExitCode, 0) << munpack.Err;
    EXPECT_EQ(ReadFile(unpacked + "/part1"), big); // munpack reads no RFC 2231 names: its own name
    EXPECT_EQ(Trim(Unix(ReadFile(unpacked + "/notes.txt"))), "line one\nline two"); // munpack's own line ends

    // A failed save leaves the old file.
    const std::string before = ReadFile(file);
    // Save must fail when an attachment's file is missing, and must leave the file on disk as it
    // was.
    message.AddAttachment(folder + "/missing.bin", "", "", "");
    message.CreateBodyStructure();
    EXPECT_FALSE(message.Save(file));
    EXPECT_EQ(ReadFile(file), before);
    // A path in a folder that does not exist makes Save return false.
    EXPECT_FALSE(message.Save(folder + "/no/such/folder.eml"));
}

TEST(Message, HeaderLinesAreBrokenWithoutLoss)
{
    TARfc822Message message(nullptr);
    message.Init();
    message.Subject = "";
    // Forty words separated by spaces make a Subject far longer than one line.
    for (int i = 0; i < 40; ++i)
        message.Subject += "word" + std::to_string(i) + " ";
    message.Subject = Trim(message.Subject);
    // UpdateHeader is called before the header is written, so the new Subject reaches it.
    message.UpdateHeader();
    TMemoryStream header;
    message.SaveRfc822Header(header);
    const std::string text = Bytes(header);
    const size_t start = text.find("Subject: ");
    ASSERT_NE(start, std::string::npos);
    std::string joined;
    size_t at = start + 9;
    // Reads the Subject line, then each following line that starts with nine spaces; the first
    // line without that indent ends the field.
    for (bool first = true;; first = false) {
        const size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        if (!first && line.compare(0, 9, std::string(9, ' ')) != 0)
            break;
        // Each line may hold at most 80 characters beyond its nine-character indent or "Subject: "
        // prefix.
        EXPECT_LE(line.size(), 9u + 80u);
        joined += first ? line : line.substr(9);
        at = end + 2;
    }
    std::string expected = message.Subject;
    // Spaces are removed on both sides, so every other character must survive, wherever the breaks
    // fall.
    EXPECT_EQ(RemoveChars(joined, " "), RemoveChars(expected, " "));
}

TEST(Message, AsyncLoadAndCancel)
{
    const std::string folder = MakeTestFolder("async");
    // 5000 lines make the load long enough to report progress along the way.
    std::string body;
    for (int i = 0; i < 5000; ++i)
        body += "line " + std::to_string(i) + "\r\n";
    WriteFile(folder + "/m.eml", "Subject: s\r\n\r\n" + body);
    TARfc822Message message(nullptr);
    message.AsyncLoad = true;
    int loaded = 0, last = -1;
    message.OnFileLoaded = [&](TObject*) { ++loaded; };
    message.OnProgress = [&](TObject*, int Index) { last = Index; };
    ASSERT_TRUE(message.Load(folder + "/m.eml"));
    // With AsyncLoad set, Load returns before loading, so OnFileLoaded has not fired yet.
    EXPECT_EQ(loaded, 0);
    // PumpUntil runs pending events until the load reports that it is done; the last progress
    // reported is 100.
    ASSERT_TRUE(PumpUntil([&] { return loaded == 1; }));
    EXPECT_EQ(last, 100);
    EXPECT_EQ(message.Body.Count(), 5000);

    int progressAfterCancel = 0;
    bool cancelled = false;
    // The first progress above 0 cancels the load; any progress after that counts against the
    // test.
    message.OnProgress = [&](TObject*, int Index) {
        if (cancelled)
            ++progressAfterCancel;
        if (Index > 0 && !cancelled) {
            cancelled = true;
            message.Cancel();
        }
    };
    // loaded is reset so a stray OnFileLoaded from this second load would show.
    loaded = 0;
    ASSERT_TRUE(message.Load(folder + "/m.eml"));
    ASSERT_TRUE(PumpUntil([&] { return cancelled; }));
    // The timer's load has ended: the message is empty and nothing more was fired.
    ASSERT_TRUE(PumpUntil([&] { return message.Subject.empty() && message.BodyStructure.Count() == 0; }));
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(progressAfterCancel, 0);
}

// While an asynchronous load waits for the timer, loading from an open file loads the waiting
// file instead; the timer's load follows as usual. The parts always read from the file they were
// found in, and a load asked for at once supersedes a waiting one.
TEST(Message, LoadWhileAnAsynchronousLoadWaits)
{
    const std::string folder = MakeTestFolder("pending");
    WriteFile(folder + "/a.eml", "Subject: a\r\n\r\nbody of a\r\n");
    WriteFile(folder + "/b.eml", "Subject: b\r\nX-Padding: keeps the offsets of a from fitting b\r\n\r\nbody of b\r\n");
    TARfc822Message message(nullptr);
    int loaded = 0;
    message.OnFileLoaded = [&](TObject*) { ++loaded; };
    // Checks that the subject, body, file name and the part's source file all belong to the same
    // file.
    auto shows = [&](const std::string& Name) {
        EXPECT_EQ(message.Subject, Name);
        EXPECT_EQ(message.Body.Text(), "body of " + Name + "\r\n");
        EXPECT_EQ(message.FileName(), folder + "/" + Name + ".eml");
        ASSERT_EQ(message.BodyStructure.Count(), 1);
        EXPECT_EQ(message.BodyStructure.Items(0)->SourceFileName, folder + "/" + Name + ".eml");
    };
    message.AsyncLoad = true;
    ASSERT_TRUE(message.Load(folder + "/a.eml"));
    {
        TFileStream b(folder + "/b.eml", fmOpenRead);
        // Returns true, but a.eml is what ends up loaded, as shows("a") confirms, and OnFileLoaded
        // has not fired yet.
        EXPECT_TRUE(message.LoadRfc822File(b));
    }
    shows("a");
    EXPECT_EQ(loaded, 0);
    // The Subject is changed so the timer's later load shows itself by restoring "a".
    message.Subject = "changed";
    ASSERT_TRUE(PumpUntil([&] { return loaded == 1; }));
    shows("a"); // loaded again by the timer, which then let the file go
    {
        TFileStream b(folder + "/b.eml", fmOpenRead);
        // No load is waiting now, so the stream's own file, b, is what loads.
        EXPECT_TRUE(message.LoadRfc822File(b));
    }
    EXPECT_EQ(message.Subject, "b");

    // A failed load in between does not change the file the waiting load reads its parts from.
    ASSERT_TRUE(message.Load(folder + "/a.eml"));
    // The failed load returns false, and the waiting load of a still completes, bringing loaded to
    // 2.
    EXPECT_FALSE(message.Load(folder + "/missing.eml"));
    ASSERT_TRUE(PumpUntil([&] { return loaded == 2; }));
    shows("a");

    ASSERT_TRUE(message.Load(folder + "/a.eml"));
    message.AsyncLoad = false;
    // A load without AsyncLoad runs at once and replaces the waiting one: b shows, and
    // OnFileLoaded has now fired a third time.
    ASSERT_TRUE(message.Load(folder + "/b.eml"));
    shows("b");
    EXPECT_EQ(loaded, 3);
    // No fourth OnFileLoaded arrives within the wait, so the replaced load of a never runs.
    EXPECT_FALSE(PumpUntil([&] { return loaded > 3; }, 500));
    shows("b");
}

// From an event of a running load a load cannot run (it would free the parts the running one is
// filling); an asynchronous Load cancels the running one and waits for its own turn.
TEST(Message, ALoadFromTheEventsOfARunningLoad)
{
    const std::string folder = MakeTestFolder("nested");
    // Three thousand lines inside one multipart part make the load report progress above 0 while
    // it runs.
    std::string text = "Subject: a\r\nContent-Type: multipart/mixed; boundary=\"p\"\r\n\r\n--p\r\n\r\n";
    for (int i = 0; i < 3000; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    WriteFile(folder + "/a.eml", text + "--p--\r\n");
    WriteFile(folder + "/b.eml", "Subject: b\r\n\r\nbody of b\r\n");
    TARfc822Message message(nullptr);
    message.AsyncLoad = true;
    int loaded = 0;
    message.OnFileLoaded = [&](TObject*) { ++loaded; };
    bool asked = false;
    // Runs once, on the first progress above 0. Loading from a stream and a synchronous Load must
    // both fail there, while an asynchronous Load is accepted.
    message.OnProgress = [&](TObject*, int Index) {
        if (Index == 0 || asked)
            return;
        asked = true;
        TFileStream b(folder + "/b.eml", fmOpenRead);
        EXPECT_FALSE(message.LoadRfc822File(b));
        message.AsyncLoad = false;
        EXPECT_FALSE(message.Load(folder + "/b.eml"));
        message.AsyncLoad = true;
        EXPECT_TRUE(message.Load(folder + "/b.eml"));
    };
    ASSERT_TRUE(message.Load(folder + "/a.eml"));
    // Only one OnFileLoaded arrives in all, and the message ends up holding b.
    ASSERT_TRUE(PumpUntil([&] { return loaded == 1; }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(message.Subject, "b");
    EXPECT_EQ(message.Body.Text(), "body of b\r\n");
    EXPECT_EQ(message.FileName(), folder + "/b.eml");
}

} // namespace

namespace {

TEST(MessagePart, ReadingAndExporting)
{
    const std::string folder = MakeTestFolder("part");
    const std::string file = folder + "/m.eml";
    // A quoted-printable text part with a soft break and an encoded byte, followed by a base64
    // part.
    WriteFile(file, "Subject: s\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                    "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                    "soft=\r\n broken caf=E9\r\nsecond\r\n--b\r\n"
                    "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                    "AAEC/w==\r\n--b--\r\n");
    TARfc822Message message(nullptr);
    ASSERT_TRUE(message.Load(file));
    ASSERT_EQ(message.BodyStructure.Count(), 3);
    TARfc822Part& text = *message.BodyStructure.Items(1);
    EXPECT_EQ(text.ReadLine(), "soft broken caf\xE9"); // a soft break joins the lines
    EXPECT_EQ(text.ReadLine(), "second");
    // Past the last line ReadLine returns empty, and ReadBlock below reads nothing.
    EXPECT_EQ(text.ReadLine(), "");
    char buffer[64];
    EXPECT_EQ(text.ReadBlock(buffer, sizeof buffer), 0);
    // ResetPosition rewinds, so ReadBlock starts again at the first decoded byte.
    text.ResetPosition();
    EXPECT_EQ(text.ReadBlock(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "soft");
    TStringList lines;
    // Exporting to a string list gives the decoded lines, each ended by CR LF.
    ASSERT_TRUE(text.Export(lines, rdtNone));
    EXPECT_EQ(lines.Text(), "soft broken caf\xE9\r\nsecond\r\n");

    TARfc822Part& data = *message.BodyStructure.Items(2);
    TMemoryStream decoded, encoded;
    // rdtNone decodes the base64 body to its four bytes.
    ASSERT_TRUE(data.Export(decoded, rdtNone));
    EXPECT_EQ(Bytes(decoded), std::string("\0\1\2\xff", 4));
    ASSERT_TRUE(data.Export(encoded, rdtBase64));
    EXPECT_EQ(Bytes(encoded), "AAEC/w=="); // copied as it stands

    // A Size below 0 (a new part's): from StartPos to the end of the file, and Size is set to the
    // file's length.
    TARfc822Part rest;
    rest.SourceFileName = file;
    // StartPos points at the closing boundary line, so the export gives just that line.
    rest.StartPos = static_cast<int64_t>(ReadFile(file).find("--b--"));
    TMemoryStream tail;
    ASSERT_TRUE(rest.Export(tail, rdtNone));
    EXPECT_EQ(Bytes(tail), "--b--\r\n");
    EXPECT_EQ(rest.Size, static_cast<int64_t>(ReadFile(file).size()));
    rest.SourceFileName = folder + "/missing";
    // With the source file gone, Export fails and ReadLine gives empty; exporting into a folder
    // that does not exist fails too.
    EXPECT_FALSE(rest.Export(tail, rdtNone));
    EXPECT_EQ(rest.ReadLine(), "");
    EXPECT_FALSE(rest.Export(folder + "/no/such/out", rdtNone));
}

// Mended: a data block set from a stream holds all of the stream, wherever the stream's position
// was left (a stream just filled stands at its end).
TEST(MessagePart, DataSetFromAStreamIsAllOfIt)
{
    // The stream is left at its start, inside its data and at its end (8 is its length); the
    // export must be the same each time.
    for (const int64_t position : {int64_t(0), int64_t(3), int64_t(8)}) {
        TMemoryStream source;
        // Written with an explicit length, so the NUL inside is part of the data.
        source.Write("abc\0defg", 8);
        source.Seek(position, soBeginning);
        TARfc822Part part;
        part.SetData(source);
        TMemoryStream exported;
        ASSERT_TRUE(part.Export(exported, rdtNone));
        EXPECT_EQ(Bytes(exported), std::string("abc\0defg", 8)) << position;
    }
}

// SetItem copies an item's properties into the item at an index of each collection.
TEST(MessageCollections, SetItemCopiesIntoThePlace)
{
    TARfc822PartList parts(nullptr);
    parts.Add();
    TARfc822Part part;
    part.Id = 7;
    part.ParentId = 3;
    part.FileName = "a.txt";
    part.Content.SetContent("text/plain; charset=utf-8");
    part.Data.Add("line");
    // Copies Id, name, content and data into the item already at index 0.
    parts.SetItem(0, part);
    parts.SetItem(5, part); // out of range: nothing
    ASSERT_EQ(parts.Count(), 1);
    EXPECT_EQ(parts.Items(0)->Id, 7);
    EXPECT_EQ(parts.Items(0)->FileName, "a.txt");
    EXPECT_EQ(parts.Items(0)->Content.Parameter("charset"), "utf-8");
    // Data's text ends each line with CR LF.
    EXPECT_EQ(parts.Items(0)->Data.Text(), "line\r\n");

    TARfc822Recipients recipients(nullptr);
    // The comma list gives two recipients, so index 1 exists for SetItem.
    recipients.AddAddresses("a@b.c, d@e.f", atTo);
    TARfc822RecipAddress recipient(nullptr);
    recipient.SetFullAddress("Name <x@y.z>");
    recipient.Type = atCc;
    recipients.SetItem(1, recipient);
    EXPECT_EQ(recipients.Items(1)->Address().FullAddress(), "Name <x@y.z>");
    EXPECT_EQ(recipients.Items(1)->Type, atCc);
    // The display name here is the short address, not the name part.
    EXPECT_EQ(recipients.Items(1)->GetDisplayName(), "x@y.z");
    // Item 0 is left untouched.
    EXPECT_EQ(recipients.Items(0)->Address().ShortAddress(), "a@b.c");

    TARfc822RouteList routes(nullptr);
    routes.Add();
    TARfc822Route route;
    // SetRoute parses the from host, the by host and the date.
    route.SetRoute("from a.example by b.example; Mon, 05 Feb 2001 13:05:09 +0100");
    routes.SetItem(0, route);
    EXPECT_EQ(routes.Items(0)->FromHost, "a.example");
    // A route's display name is its by host.
    EXPECT_EQ(routes.Items(0)->GetDisplayName(), "b.example");
    EXPECT_EQ(routes.Items(0)->Date.Rfc822Date(), route.Date.Rfc822Date());
    // TimeZone is in minutes, so +0100 gives 60.
    EXPECT_EQ(routes.Items(0)->Date.TimeZone(), 60);
}

TEST(MessageComposition, BodiesAttachmentsAndHeader)
{
    TARfc822Message message(nullptr);
    message.Init();
    message.Body.SetText("plain text\r\n");
    message.CreateBodyStructure();
    ASSERT_EQ(message.BodyStructure.Count(), 1);
    // A plain ASCII body becomes one 7bit part, and no Content-Type field is written to the header
    // for it.
    EXPECT_EQ(message.BodyStructure.Items(0)->Content.Encoding(), "7bit");
    EXPECT_EQ(message.GetHeader().GetValueByName("Content-Type"), "");
    // The byte 0xE9 is outside ASCII, so UpdateBodyPart switches the part and the header field to
    // quoted-printable.
    message.Body.SetText("caf\xE9\r\n");
    message.UpdateBodyPart();
    EXPECT_EQ(message.BodyStructure.Items(0)->Content.Encoding(), "quoted-printable");
    EXPECT_EQ(message.GetHeader().GetValueByName("Content-Transfer-Encoding"), "quoted-printable");

    TARfc822Message html(nullptr);
    html.Init();
    html.HtmlBody.SetText("<html><head>t</head><body>one<br>two&amp;three</body></html>");
    // HTML alone still gives three parts, with the derived plain text at index 1 and the HTML at
    // index 2.
    html.CreateBodyStructure();
    EXPECT_EQ(html.BodyStructure.Count(), 3);
    // The plain text drops the head, turns the br tag into a line break and decodes &amp;.
    EXPECT_EQ(html.Body.Text(), "one\r\ntwo&three\r\n");
    EXPECT_EQ(html.BodyPartIndex, 1);
    EXPECT_EQ(html.HtmlPartIndex, 2);

    TARfc822Message mixed(nullptr);
    mixed.Init();
    mixed.Body.SetText("x\r\n");
    mixed.AddAttachment("/some/folder/report.pdf", "", "", "");
    mixed.AddAttachment("/f/n.txt", "notes.txt", "text/plain", "7bit");
    // Four parts: the container, the body text and two attachments. The first attachment gets Id 3
    // and the container's Id 1 as its parent.
    mixed.CreateBodyStructure();
    ASSERT_EQ(mixed.BodyStructure.Count(), 4);
    TARfc822Part& report = *mixed.BodyStructure.Items(2);
    EXPECT_EQ(report.Id, 3);
    EXPECT_EQ(report.ParentId, 1);
    // When no name is given, the file name comes from the last component of the path.
    EXPECT_EQ(report.FileName, "report.pdf");
    EXPECT_EQ(report.Content.Content(), "application/octed-stream"); // the Name item is in the list only
    EXPECT_EQ(report.Content.AttributeList.Text(), "Name=\"report.pdf\"\r\n");
    // An attachment given no encoding is written as base64.
    EXPECT_EQ(report.Content.Encoding(), "base64");
    EXPECT_EQ(mixed.BodyStructure.Items(3)->Content.Type(), "text/plain");

    // A route not yet written gets its Received field once.
    TARfc822Route* route = mixed.RouteList.Add();
    route->SetRoute("from a by b; Mon, 05 Feb 2001 13:05:09 +0100");
    mixed.UpdateHeader();
    // UpdateHeader is called twice, yet the route's Received field appears once, placed first in
    // the header.
    mixed.UpdateHeader();
    int received = 0;
    for (int i = 0; i < mixed.GetHeader().Count(); ++i)
        received += mixed.GetHeader().GetFieldName(i) == "Received" ? 1 : 0;
    EXPECT_EQ(received, 1);
    EXPECT_EQ(mixed.GetHeader().GetFieldName(0), "Received");
    mixed.Recipients.AddAddresses("a@b.c", atBcc);
    EXPECT_EQ(mixed.GetHeader().GetValueByName("Bcc"), ""); // never written
    // An empty name finds nothing.
    EXPECT_EQ(mixed.FindFieldValue("", false), "");
}

} // namespace
