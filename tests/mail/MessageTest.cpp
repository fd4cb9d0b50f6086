#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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
    return std::string(reinterpret_cast<const char*>(Stream.Memory()), static_cast<size_t>(Stream.Size()));
}

void WriteFile(const std::string& Path, const std::string& Bytes)
{
    TMemoryStream stream;
    stream.Write(Bytes.data(), Bytes.size());
    stream.SaveToFile(Path);
}

std::string Unix(std::string Text)
{
    for (size_t at = Text.find("\r\n"); at != std::string::npos; at = Text.find("\r\n", at))
        Text.erase(at, 1);
    return Text;
}

// The part tree as the corpus script prints it: parent index, type, encoding, file name, payload.
std::vector<std::string> Tree(TARfc822Message& Message)
{
    std::vector<std::string> lines;
    TARfc822PartList& parts = Message.BodyStructure;
    for (int i = 0; i < parts.Count(); ++i) {
        TARfc822Part& part = *parts.Items(i);
        int parent = -1;
        for (int k = 0; k < parts.Count(); ++k)
            if (part.ParentId != 0 && parts.Items(k)->Id == part.ParentId)
                parent = k;
        const std::string type = LowerCase(Trim(part.Content.Type().substr(0, part.Content.Type().find(';'))));
        std::string payload;
        if (type.rfind("multipart/", 0) != 0) {
            TMemoryStream stream;
            part.Export(stream, rdtNone);
            payload = Bytes(stream);
            if (part.Content.Encoding() == "quoted-printable")
                payload = Unix(payload);
        }
        lines.push_back(Hex(std::to_string(parent)) + "|" + Hex(type) + "|" + Hex(part.Content.Encoding()) + "|" +
                        Hex(part.FileName) + "|" + Hex(payload));
    }
    return lines;
}

std::vector<std::string> PythonTree(const std::string& Output, const std::string& File)
{
    std::vector<std::string> lines;
    size_t at = Output.find("== " + File + "\n");
    if (at == std::string::npos)
        return lines;
    at = Output.find('\n', at) + 1;
    while (at < Output.size() && Output.compare(at, 3, "== ") != 0) {
        const size_t end = Output.find('\n', at);
        std::string line = Output.substr(at, end - at);
        std::vector<std::string> f = Fields(line);
        if (f.size() == 5 && f[2] == "quoted-printable")
            line = line.substr(0, line.rfind('|') + 1) + Hex(Unix(f[4]));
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
        if (f.size() != 5)
            return Tree;
        std::string payload = f[4];
        if (f[1].rfind("text/", 0) == 0) {
            payload = Unix(payload);
            std::replace(payload.begin(), payload.end(), '\r', '\n');
            while (!payload.empty() && payload.back() == '\n')
                payload.pop_back();
        }
        lines.push_back(f[0] + "|" + f[1] + "|" + f[3] + "|" + Hex(payload));
    }
    return lines;
}

std::string Script()
{
    return std::string(MAIL_TEST_DIR) + "/message_corpus.py";
}

class MessageCorpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTestFolder("corpus");
        const TCommandResult made = RunCommand({"python3", Script(), "make", folder, "21"});
        ASSERT_EQ(made.ExitCode, 0) << made.Err;
        for (size_t at = 0, end; (end = made.Out.find('\n', at)) != std::string::npos; at = end + 1)
            files.push_back(made.Out.substr(at, end - at));
        ASSERT_GT(files.size(), 50u);
    }

    std::string Walk(const std::vector<std::string>& Files)
    {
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
        const std::string copy = file + ".saved";
        ASSERT_TRUE(message.Save(copy)) << file;
        TARfc822Message again(nullptr);
        ASSERT_TRUE(again.Load(copy));
        EXPECT_EQ(Saved(Tree(again)), Saved(before)) << file;
        saved.push_back(copy);
    }
    // Python reads the saved files to the same trees as the originals.
    const std::string originals = Walk(files), copies = Walk(saved);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(Saved(PythonTree(copies, saved[i])), Saved(PythonTree(originals, files[i]))) << files[i];
}

TEST_F(MessageCorpus, MutatedFilesLoadSafely)
{
    const char* env = std::getenv("TIKKORA_MUTATIONS");
    const int rounds = env != nullptr ? std::atoi(env) : 2000;
    const std::string exports = MakeTestFolder("exports");
    std::mt19937 random(33);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    static const char specials[] = "-=\r\n:;\"/\\.\0 bB";
    const std::string target = folder + "/mutated.eml";
    for (int round = 0; round < rounds; ++round) {
        std::string bytes = ReadFile(files[round % files.size()]);
        for (size_t edits = 1 + pick(6); edits > 0 && !bytes.empty(); --edits) {
            const size_t at = pick(bytes.size());
            switch (pick(4)) {
            case 0: bytes[at] = specials[pick(sizeof specials - 1)]; break;
            case 1: bytes.erase(at, 1 + pick(40)); break;
            case 2: bytes.insert(at, bytes.substr(pick(bytes.size()), pick(60))); break;
            case 3: bytes.insert(at, "\r\n--" + std::string(pick(2) ? "=_outer" : "") + "\r\n"); break;
            }
        }
        WriteFile(target, bytes);
        TARfc822Message message(nullptr);
        message.Load(target);
        for (int i = 0; i < message.BodyStructure.Count(); ++i) {
            TARfc822Part& part = *message.BodyStructure.Items(i);
            EXPECT_EQ(part.FileName.find('/'), std::string::npos);
            if (!part.FileName.empty())
                part.Export(exports + "/" + part.FileName, rdtNone);
            part.ReadLine();
        }
        TMemoryStream out;
        message.Save(out);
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

    WriteFile(folder + "/blob", std::string("\0\1\2binary\xff", 10));
    const TCommandResult uu = RunCommand({"uuencode", folder + "/blob", "../evil/blob.bin"});
    WriteFile(folder + "/uu.eml", "Subject: =?ISO-8859-1?Q?caf=E9?=\r\nTo: a@b.c\r\nCc: \"Doe, J\" <j@d.e>\r\n"
                                  "Received: from x.example ([192.168.1.1]) by y.example; Mon, 05 Feb 2001 13:05:09 +0100\r\n"
                                  "\r\nfirst paragraph\r\n\r\n" + uu.Out + "second paragraph\r\n");
    ASSERT_TRUE(message.Load(folder + "/uu.eml"));
    EXPECT_EQ(message.Subject, "caf\xC3\xA9");
    ASSERT_EQ(message.BodyStructure.Count(), 3);
    EXPECT_EQ(message.BodyStructure.Items(0)->Type, ptMime);
    TARfc822Part& block = *message.BodyStructure.Items(1);
    EXPECT_EQ(block.Type, ptUuCode);
    EXPECT_EQ(block.Id, 2);
    EXPECT_EQ(block.FileName, "blob.bin"); // no folder from the message
    TMemoryStream decoded;
    ASSERT_TRUE(block.Export(decoded, rdtNone));
    EXPECT_EQ(Bytes(decoded), std::string("\0\1\2binary\xff", 10));
    EXPECT_EQ(message.Body.Text(), "first paragraph\r\n\r\n");
    EXPECT_EQ(message.Recipients.Count(), 2);
    EXPECT_EQ(message.Recipients.Items(1)->Type, atCc);
    ASSERT_EQ(message.RouteList.Count(), 1);
    EXPECT_EQ(message.RouteList.Items(0)->FromIp, "192.168.1.1");
    EXPECT_EQ(message.FindFieldValue("received:", false).substr(0, 6), "from x");

    // A missing file: false, the contents stay.
    EXPECT_FALSE(message.Load(folder + "/missing.eml"));
    EXPECT_EQ(message.BodyStructure.Count(), 3);

    const struct {
        const char* name;
        const char* safe;
    } names[] = {{"../../etc/passwd", "passwd"}, {"a\\b\\c.txt", "c.txt"}, {"..", "_.."}, {"nul.txt", "_nul.txt"},
                 {"COM1", "_COM1"}, {"x\ty\x01.bin", "x_y_.bin"}, {"ok.txt", "ok.txt"}};
    for (const auto& n : names)
        EXPECT_EQ(SafeFileName(n.name), n.safe) << n.name;
}

TEST(Message, ComposeAndSave)
{
    const std::string folder = MakeTestFolder("compose");
    std::mt19937 random(34);
    std::string big(300 * 1024, '\0');
    for (char& c : big)
        c = static_cast<char>(random());
    WriteFile(folder + "/big.bin", big);
    WriteFile(folder + "/notes.txt", "line one\r\nline two\r\n");

    TARfc822Message message(nullptr);
    message.Init();
    message.Subject = std::string(60, 'w') + " caf\xE9 " + std::string(150, 'x');
    message.Originator.Address().SetFullAddress("Ren\xE9 <rene@example.org>");
    message.Recipients.AddAddresses("to@example.org", atTo);
    message.Body.SetText("Hello,\r\nthe attachments.\r\n");
    message.HtmlBody.SetText("<html><body><p>Hello</p></body></html>");
    message.AddAttachment(folder + "/big.bin", "", "", "");
    message.AddAttachment(folder + "/notes.txt", "notes.txt", "text/plain", "quoted-printable");
    message.CreateBodyStructure();
    ASSERT_EQ(message.BodyStructure.Count(), 6);
    EXPECT_EQ(message.BodyStructure.Items(4)->Content.Type(), "application/octed-stream");
    const std::string file = folder + "/composed.eml";
    ASSERT_TRUE(message.Save(file));

    const TCommandResult walked = RunCommand({"python3", Script(), "walk", file});
    ASSERT_EQ(walked.ExitCode, 0) << walked.Err;
    const std::vector<std::string> tree = PythonTree(walked.Out, file);
    ASSERT_EQ(tree.size(), 6u);
    EXPECT_EQ(Fields(tree[0])[1], "multipart/mixed");
    EXPECT_EQ(Fields(tree[1])[1], "multipart/alternative");
    EXPECT_EQ(Fields(tree[2])[4], "Hello,\r\nthe attachments.\r\n");
    EXPECT_EQ(Fields(tree[4])[3], "big.bin");
    EXPECT_EQ(Fields(tree[4])[4], big);
    EXPECT_EQ(Unix(Fields(tree[5])[4]), "line one\nline two\n");
    const TCommandResult subject = RunCommand(
        {"python3", "-c", "import sys,email,email.policy;m=email.message_from_bytes(open(sys.argv[1],'rb').read(),"
                          "policy=email.policy.default);print(m['Subject']);print(m['From'].addresses[0].display_name)",
         file});
    EXPECT_EQ(subject.Out, std::string(60, 'w') + " caf\xC3\xA9 " + std::string(150, 'x') + "\nRen\xC3\xA9\n");

    // munpack in an empty folder extracts the same files.
    const std::string unpacked = MakeTestFolder("unpacked");
    const TCommandResult munpack = RunCommand({"sh", "-c", "cd " + ShellQuote(unpacked) + " && munpack -q " + ShellQuote(file)});
    EXPECT_EQ(munpack.ExitCode, 0) << munpack.Err;
    EXPECT_EQ(ReadFile(unpacked + "/big.bin"), big);
    EXPECT_EQ(Trim(Unix(ReadFile(unpacked + "/notes.txt"))), "line one\nline two"); // munpack's own line ends

    // A failed save leaves the old file.
    const std::string before = ReadFile(file);
    message.AddAttachment(folder + "/missing.bin", "", "", "");
    message.CreateBodyStructure();
    EXPECT_FALSE(message.Save(file));
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_FALSE(message.Save(folder + "/no/such/folder.eml"));
}

TEST(Message, HeaderLinesAreBrokenWithoutLoss)
{
    TARfc822Message message(nullptr);
    message.Init();
    message.Subject = "";
    for (int i = 0; i < 40; ++i)
        message.Subject += "word" + std::to_string(i) + " ";
    message.Subject = Trim(message.Subject);
    message.UpdateHeader();
    TMemoryStream header;
    message.SaveRfc822Header(header);
    const std::string text = Bytes(header);
    const size_t start = text.find("Subject: ");
    ASSERT_NE(start, std::string::npos);
    std::string joined;
    size_t at = start + 9;
    for (bool first = true;; first = false) {
        const size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        if (!first && line.compare(0, 9, std::string(9, ' ')) != 0)
            break;
        EXPECT_LE(line.size(), 9u + 80u);
        joined += first ? line : line.substr(9);
        at = end + 2;
    }
    std::string expected = message.Subject;
    EXPECT_EQ(RemoveChars(joined, " "), RemoveChars(expected, " "));
}

TEST(Message, AsyncLoadAndCancel)
{
    const std::string folder = MakeTestFolder("async");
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
    EXPECT_EQ(loaded, 0);
    ASSERT_TRUE(PumpUntil([&] { return loaded == 1; }));
    EXPECT_EQ(last, 100);
    EXPECT_EQ(message.Body.Count(), 5000);

    int progressAfterCancel = 0;
    bool cancelled = false;
    message.OnProgress = [&](TObject*, int Index) {
        if (cancelled)
            ++progressAfterCancel;
        if (Index > 0 && !cancelled) {
            cancelled = true;
            message.Cancel();
        }
    };
    loaded = 0;
    ASSERT_TRUE(message.Load(folder + "/m.eml"));
    ASSERT_TRUE(PumpUntil([&] { return cancelled; }));
    // The timer's load has ended: the message is empty and nothing more was fired.
    ASSERT_TRUE(PumpUntil([&] { return message.Subject.empty() && message.BodyStructure.Count() == 0; }));
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(progressAfterCancel, 0);
}

} // namespace

namespace {

TEST(MessagePart, ReadingAndExporting)
{
    const std::string folder = MakeTestFolder("part");
    const std::string file = folder + "/m.eml";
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
    EXPECT_EQ(text.ReadLine(), "");
    char buffer[64];
    EXPECT_EQ(text.ReadBlock(buffer, sizeof buffer), 0);
    text.ResetPosition();
    EXPECT_EQ(text.ReadBlock(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "soft");
    TStringList lines;
    ASSERT_TRUE(text.Export(lines, rdtNone));
    EXPECT_EQ(lines.Text(), "soft broken caf\xE9\r\nsecond\r\n");

    TARfc822Part& data = *message.BodyStructure.Items(2);
    TMemoryStream decoded, encoded;
    ASSERT_TRUE(data.Export(decoded, rdtNone));
    EXPECT_EQ(Bytes(decoded), std::string("\0\1\2\xff", 4));
    ASSERT_TRUE(data.Export(encoded, rdtBase64));
    EXPECT_EQ(Bytes(encoded), "AAEC/w=="); // copied as it stands

    // Size 0: from StartPos to the end of the file, and Size is set to the file's length.
    TARfc822Part rest;
    rest.SourceFileName = file;
    rest.StartPos = static_cast<int64_t>(ReadFile(file).find("--b--"));
    TMemoryStream tail;
    ASSERT_TRUE(rest.Export(tail, rdtNone));
    EXPECT_EQ(Bytes(tail), "--b--\r\n");
    EXPECT_EQ(rest.Size, static_cast<int64_t>(ReadFile(file).size()));
    rest.SourceFileName = folder + "/missing";
    EXPECT_FALSE(rest.Export(tail, rdtNone));
    EXPECT_EQ(rest.ReadLine(), "");
    EXPECT_FALSE(rest.Export(folder + "/no/such/out", rdtNone));
}

TEST(MessageComposition, BodiesAttachmentsAndHeader)
{
    TARfc822Message message(nullptr);
    message.Init();
    message.Body.SetText("plain text\r\n");
    message.CreateBodyStructure();
    ASSERT_EQ(message.BodyStructure.Count(), 1);
    EXPECT_EQ(message.BodyStructure.Items(0)->Content.Encoding(), "7bit");
    EXPECT_EQ(message.GetHeader().GetValueByName("Content-Type"), "");
    message.Body.SetText("caf\xE9\r\n");
    message.UpdateBodyPart();
    EXPECT_EQ(message.BodyStructure.Items(0)->Content.Encoding(), "quoted-printable");
    EXPECT_EQ(message.GetHeader().GetValueByName("Content-Transfer-Encoding"), "quoted-printable");

    TARfc822Message html(nullptr);
    html.Init();
    html.HtmlBody.SetText("<html><head>t</head><body>one<br>two&amp;three</body></html>");
    html.CreateBodyStructure();
    EXPECT_EQ(html.BodyStructure.Count(), 3);
    EXPECT_EQ(html.Body.Text(), "one\r\ntwo&three\r\n");
    EXPECT_EQ(html.BodyPartIndex, 1);
    EXPECT_EQ(html.HtmlPartIndex, 2);

    TARfc822Message mixed(nullptr);
    mixed.Init();
    mixed.Body.SetText("x\r\n");
    mixed.AddAttachment("/some/folder/report.pdf", "", "", "");
    mixed.AddAttachment("/f/n.txt", "notes.txt", "text/plain", "7bit");
    mixed.CreateBodyStructure();
    ASSERT_EQ(mixed.BodyStructure.Count(), 4);
    TARfc822Part& report = *mixed.BodyStructure.Items(2);
    EXPECT_EQ(report.Id, 3);
    EXPECT_EQ(report.ParentId, 1);
    EXPECT_EQ(report.FileName, "report.pdf");
    EXPECT_EQ(report.Content.Content(), "application/octed-stream"); // the Name item is in the list only
    EXPECT_EQ(report.Content.AttributeList.Text(), "Name=\"report.pdf\"\r\n");
    EXPECT_EQ(report.Content.Encoding(), "base64");
    EXPECT_EQ(mixed.BodyStructure.Items(3)->Content.Type(), "text/plain");

    // A route not yet written gets its Received field once.
    TARfc822Route* route = mixed.RouteList.Add();
    route->SetRoute("from a by b; Mon, 05 Feb 2001 13:05:09 +0100");
    mixed.UpdateHeader();
    mixed.UpdateHeader();
    int received = 0;
    for (int i = 0; i < mixed.GetHeader().Count(); ++i)
        received += mixed.GetHeader().GetFieldName(i) == "Received" ? 1 : 0;
    EXPECT_EQ(received, 1);
    EXPECT_EQ(mixed.GetHeader().GetFieldName(0), "Received");
    mixed.Recipients.AddAddresses("a@b.c", atBcc);
    EXPECT_EQ(mixed.GetHeader().GetValueByName("Bcc"), ""); // never written
    EXPECT_EQ(mixed.FindFieldValue("", false), "");
}

} // namespace
