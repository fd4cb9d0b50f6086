/*
 * Exercises the language profile functions against real files in a fresh folder, in both the
 * binary and the XML kind. TProfileUser drives them as the language component does.
 * ProfileFileName keeps a language name inside the profile folder; Save writes a form's texts and
 * form data as a binary record or an XML form element; Load reads the parameters and then, when
 * Apply is set, the texts of the form found by application and form name. Results are checked
 * through the readers, through xmllint XPath queries and hex dumps, and through the tikkora-lng
 * tool. The last test feeds randomly damaged files to both readers.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>

#include "support/Command.h"
#include "support/TestEnvironment.h"
#include "rtl/ByteOrder.h"
#include "rtl/Streams.h"
#include "xmllang/AlanguageFormData.h"
#include "xmllang/AlanguageProfile.h"
#include "xmllang/BinaryProfile.h"

namespace {

// Writes Bytes exactly, including embedded zero bytes or no bytes at all, so tests can lay down
// damaged, empty or hand-written files.
void WriteFile(const std::string& Path, const std::string& Bytes)
{
    TMemoryStream stream;
    stream.Write(Bytes.data(), Bytes.size());
    stream.SaveToFile(Path);
}

// xmllint runs with --nonet, so it fetches nothing from the network. A non-zero exit records a
// failure but still returns the output.
std::string Xpath(const std::string& File, const std::string& Expression)
{
    const TCommandResult result = RunCommand({"xmllint", "--nonet", "--xpath", Expression, File});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // Trailing newlines are trimmed. If the output is all newlines or empty, find_last_not_of
    // gives npos, npos + 1 wraps to 0, and the result is "".
    return result.Out.substr(0, result.Out.find_last_not_of('\n') + 1);
}

// What the language component keeps of a form and its profile, driving the profile functions
// as the component does, with the form's components as a ready form data text.
struct TProfileUser {
    std::string ProfilePath;
    std::string LocalePath;
    std::string Language;
    std::string AppName;
    bool XmlMode = false;
    TStringList Parameters;
    TAFormTexts Form;
    std::string FormData;
    TAXmlParser Parser{nullptr};

    // Forwards to the global function with this user's folders; an empty result means the name was
    // refused.
    std::string ProfileFileName(const std::string& Name) const { return ::ProfileFileName(ProfilePath, LocalePath, Name); }
    bool ConvertToXml(const std::string& Name) const { return ConvertFileToXml(ProfileFileName(Name)); }
    bool ConvertToBinary(const std::string& Name) const { return ConvertFileToBinary(ProfileFileName(Name)); }

    // The kind written follows XmlMode, not the kind of an existing file; the XML branch turns the
    // form data text into control nodes through the callback.
    bool Save()
    {
        const std::string file = ProfileFileName(Language);
        if (!XmlMode)
            return WriteBinaryProfile(file, Language, Parameters, AppName, Form, FormData);
        return WriteXmlProfile(Parser, file, Language, Parameters, AppName, Form,
                               [&](TAXmlNodeList& Nodes) { AddFormDataControls(Nodes, FormData); });
    }

    // The form's texts from the profile, the XML form element as a form data text.
    bool Load(bool Apply)
    {
        // Cleared first, so a refused name or a failed read leaves no parameters from before.
        Parameters.Clear();
        const std::string file = ProfileFileName(Language);
        // A refused name fails before any file is touched.
        if (file.empty())
            return false;
        if (IsXmlProfile(file)) {
            if (!ReadXmlProfile(Parser, file, Parameters))
                return false;
            // With Apply false only the parameters are read, and the call succeeds even when the
            // form is absent.
            const TAXmlNode* form = Apply ? FindXmlForm(Parser, AppName, Form.Name) : nullptr;
            if (form != nullptr) {
                Form.Caption = form->Attributes.Values("caption");
                // The caption is taken even when empty, but the hint replaces the form's hint only
                // when the XML holds one.
                if (const std::string hint = HintText(*form); !hint.empty())
                    Form.Hint = hint;
                FormData = BuildFormData(form->Children, "");
            }
            // True when only parameters were wanted; otherwise true only when the form was found.
            return !Apply || form != nullptr;
        }
        TABinaryProfile profile;
        std::string error;
        if (!ReadBinaryProfile(file, profile, error))
            return false;
        // An empty parameter block leaves the list as cleared above.
        if (!profile.Parameters.empty())
            Parameters.SetText(profile.Parameters);
        const TALanguageRecord* record = Apply ? FindProfileRecord(profile, AppName, Form.Name) : nullptr;
        if (record != nullptr) {
            Form.Caption = record->RecordCaption;
            Form.Hint = record->RecordHint;
            FormData = record->Data;
        }
        return !Apply || record != nullptr;
    }
};

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Profiles land in ProfilePath + "Language/" + language + ".lng". The Language subfolder
        // is created here, because the saves write into it and do not create it.
        language.ProfilePath = MakeTestFolder("profiles") + "/";
        language.LocalePath = "Language";
        RunCommand({"mkdir", "-p", language.ProfilePath + "Language"});
        language.Language = "English";
        language.AppName = "Demo";
    }

    std::string File() const { return language.ProfileFileName(language.Language); }

    // The class is "T" + Name and the hint is empty. ASSERT_TRUE inside this void helper returns
    // only from the helper, not from the calling test.
    void SaveForm(const std::string& Name, const std::string& Caption, const std::string& Data)
    {
        language.Form = {Name, "T" + Name, Caption, ""};
        language.FormData = Data;
        ASSERT_TRUE(language.Save());
    }

    // Reads with EXPECT rather than ASSERT, so a failed read is reported and still returns
    // whatever records were read.
    std::vector<std::string> RecordForms()
    {
        TABinaryProfile profile;
        std::string error;
        EXPECT_TRUE(ReadBinaryProfile(File(), profile, error));
        EXPECT_EQ(error, "");
        std::vector<std::string> forms;
        for (const TALanguageRecord& record : profile.Records)
            forms.push_back(record.RecordApplication + ":" + record.RecordForm);
        return forms;
    }

    TProfileUser language;
};

// The caption and hint are taken as two quoted parts ending at a tab, and quoted parts may contain
// dots. Unquoted text splits at its first dot, and an unclosed quote gives the rest as the
// caption. Every case returns true and overwrites both starting "x" values.
TEST(FormData, StripArguments)
{
    struct Case {
        const char* text;
        const char* first;
        const char* second;
    } cases[] = {
        {"\"Name:\".\"hint\"\tX.Y", "Name:", "hint"},
        {"\"a.b\".\"c.d\"\t", "a.b", "c.d"},
        {"\"\".\"hint\"\t", "", "hint"},
        {"\"cap\".\"\"\t", "cap", ""},
        {"\"\".\"\"\t", "", ""},
        {"plain.rest\t", "plain", "rest"},
        {"\"open", "open", ""},
        {"", "", ""},
        {"\"", "", ""},
    };
    for (const auto& c : cases) {
        std::string first = "x", second = "x";
        EXPECT_TRUE(StripArguments(c.text, first, &second));
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
}

// A key counts only at the start of the data or right after a tab, and the result is the position
// just past it. "XN2.TLabel." has 11 characters, so the result is its start plus 11. "N2.TLabel."
// inside it is not found. For Combo1, the 22-character Data key and the 17-character plain key are
// both found at the entry's start.
TEST(FormData, KeysAreFoundAfterATabOrAtTheStart)
{
    const std::string data = TextsEntry("N1", "TLabel", "first", "") + TextsEntry("XN2", "TLabel", "x", "") +
                             LinesEntry("Combo1", "TComboBox", "A\r\n", true);
    struct Case {
        const char* key;
        size_t at;
    } cases[] = {
        {"N1.TLabel.", std::string("N1.TLabel.").size()},
        {"XN2.TLabel.", data.find("XN2.TLabel.") + 11},
        {"N2.TLabel.", std::string::npos}, // not as the end of XN2
        {"Combo1.TComboBox.Data.", data.find("Combo1") + 22},
        {"Combo1.TComboBox.", data.find("Combo1") + 17},
        {"TLabel.", std::string::npos},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFormDataEntry(data, c.key), c.at) << c.key;
}

// Escaping turns CR, LF, tab, backslash and quote into backslash sequences, the quote as "\q";
// unescaping restores each case exactly.
TEST(FormData, EscapesAndDelimiters)
{
    struct Case {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"Line1\r\nLine2", "Line1\\r\\nLine2"},
        {"ends in a tab\t", "ends in a tab\\t"},
        {"\tr", "\\tr"},
        {"C:\\temp\\new", "C:\\\\temp\\\\new"},
        {"say \"hi\"", "say \\qhi\\q"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertCtrls(c.text, false), c.escaped);
        EXPECT_EQ(ConvertCtrls(c.escaped, true), c.text);
    }
    EXPECT_EQ(ConvertCtrls("\\x\\", true), "\\x\\"); // unknown escapes stay
    // Each tab and each quote becomes one blank, so "a", tab, and "b" in quotes give four
    // characters plus a blank.
    EXPECT_EQ(RemoveDelimiter("a\t\"b\""), "a  b ");
}

// Empty names, dot names, "/" and "\" paths are all refused. Neither conversion, save nor load
// through "../x" touches the file that name would reach.
TEST_F(ProfileTest, PathsStayInTheProfileFolder)
{
    EXPECT_EQ(File(), language.ProfilePath + "Language/English.lng");
    for (const char* name : {"", ".", "..", "../x", "/etc/passwd", "a\\b"})
        EXPECT_EQ(language.ProfileFileName(name), "") << name;
    const std::string outside = language.ProfilePath + "x.lng";
    WriteFile(outside, "keep");
    EXPECT_FALSE(language.ConvertToXml("../x"));
    EXPECT_EQ(ReadFile(outside), "keep");
    language.Language = "../x";
    EXPECT_FALSE(language.Save());
    EXPECT_FALSE(language.Load(true));
    EXPECT_EQ(ReadFile(outside), "keep");
}

// Only regular files named with a lowercase ".lng" ending and a non-empty stem are listed, by
// name, without the ending. "Upper.LNG", ".lng", "English.lng.bak", readme.txt and the folder
// Folder.lng are all left out.
TEST_F(ProfileTest, ProfilesListsTheLngFilesOfTheFolder)
{
    const std::string folder = language.ProfilePath + "Language/";
    for (const char* name : {"German.lng", "English.lng", "readme.txt", "Upper.LNG", ".lng", "English.lng.bak"})
        WriteFile(folder + name, "x");
    RunCommand({"mkdir", folder + "Folder.lng"});
    EXPECT_EQ(ListProfiles(language.ProfilePath, "Language"), (std::vector<std::string>{"English", "German"}));
    // An empty locale folder, an empty profile path or a missing folder gives an empty list.
    EXPECT_EQ(ListProfiles(language.ProfilePath, ""), std::vector<std::string>{});
    EXPECT_EQ(ListProfiles("", "Language"), std::vector<std::string>{});
    EXPECT_EQ(ListProfiles(language.ProfilePath, "Missing"), std::vector<std::string>{});
}

TEST_F(ProfileTest, BinaryHeaderBytes)
{
    language.Parameters.Add("AddressFormat=Name;Street");
    SaveForm("MainForm", "Main", "Label1.TLabel.\"Name:\".\"\"\t");
    // xxd prints the first 24 bytes, the header, as one line of plain hex.
    const TCommandResult xxd = RunCommand({"xxd", "-l", "24", "-p", File()});
    EXPECT_EQ(xxd.Out, "0000000000000040456e676c69736800000000001b000000\n");
}

// Saving a form already present removes its record and appends the new one, so B moves behind C.
// The parameters stored are those of the latest save, with CRLF line ends.
TEST_F(ProfileTest, BinarySaveReplacesOneRecordAndKeepsTheOthersInOrder)
{
    SaveForm("A", "a", "");
    SaveForm("B", "b", "");
    SaveForm("C", "c", "");
    language.Parameters.Add("P=1");
    SaveForm("B", "b2", "");
    EXPECT_EQ(RecordForms(), (std::vector<std::string>{"Demo:A", "Demo:C", "Demo:B"}));
    TABinaryProfile profile;
    std::string error;
    ASSERT_TRUE(ReadBinaryProfile(File(), profile, error));
    EXPECT_EQ(profile.Parameters, "P=1\r\n");
    EXPECT_EQ(profile.Records.back().RecordCaption, "b2");

    // Everything but the form name is blanked, so the caption must come from the file.
    language.Form = {"B", "", "", ""};
    ASSERT_TRUE(language.Load(true));
    EXPECT_EQ(language.Form.Caption, "b2");
    EXPECT_EQ(language.Parameters.Text(), "P=1\r\n");
}

TEST_F(ProfileTest, TextsSurviveBothKinds)
{
    const std::string caption = "Line1\r\nLine2\t";
    const std::string hint = "Open|Opens C:\\new \"file\"";
    const std::string data = TextsEntry("Button1", "TButton", caption, hint) +
                             TextsEntry("Edit1", "TEdit", "\tr", "Short|") +
                             LinesEntry("StringTable1", "TAStringTable", "MSG_A=Say \"hi\"\r\n", false);
    EXPECT_NE(data.find("Line1\\r\\nLine2\\t"), std::string::npos);
    EXPECT_NE(data.find("MSG_A=Say  hi \r\n"), std::string::npos); // quotes of message lines become blanks
    // For each kind: save, blank the form and its data, load, then unescape the entries to compare
    // them with the originals.
    for (const bool xml : {false, true}) {
        language.XmlMode = xml;
        language.Form = {"MainForm", "TMainForm", "Two\r\nlines", "form hint"};
        language.FormData = data;
        ASSERT_TRUE(language.Save());
        language.Form = {"MainForm", "", "", ""};
        language.FormData.clear();
        ASSERT_TRUE(language.Load(true)) << xml;
        EXPECT_EQ(language.Form.Caption, "Two\r\nlines");
        EXPECT_EQ(language.Form.Hint, "form hint");
        const std::vector<TAFormDataEntry> entries = ReadFormData(language.FormData);
        ASSERT_EQ(entries.size(), 3u) << language.FormData;
        EXPECT_EQ(ConvertCtrls(entries[0].First, true), caption);
        EXPECT_EQ(ConvertCtrls(entries[0].Second, true), hint);
        EXPECT_EQ(ConvertCtrls(entries[1].Second, true), "Short|");
        EXPECT_EQ(entries[2].First, xml ? "MSG_A=Say  hi\r\n" : "MSG_A=Say  hi \r\n"); // XML trims values
    }
    // In XML, a hint like "Open|Opens ..." is split at "|": the part before goes into the tip
    // attribute, and the rest becomes the hint element's text.
    EXPECT_EQ(Xpath(File(), "string(//control[@name='Button1']/@tip)"), "Open");
    EXPECT_EQ(Xpath(File(), "string(//control[@name='Button1']/hint)"), "Opens C:\\new \"file\"");
}

// A repeated XML save of F replaces its caption and the parameter value in place; G stays, and
// there is still one F and one parameters element.
TEST_F(ProfileTest, XmlSaveKeepsOneFormAndOneParametersElement)
{
    language.XmlMode = true;
    language.Parameters.Add("A=1");
    SaveForm("F", "first", "");
    SaveForm("G", "other", "");
    language.Parameters.Clear();
    language.Parameters.Add("A=2");
    SaveForm("F", "second", "");
    EXPECT_EQ(Xpath(File(), "count(//form[@name='F'])"), "1");
    EXPECT_EQ(Xpath(File(), "count(//parameters)"), "1");
    EXPECT_EQ(Xpath(File(), "string(//form[@name='F']/@caption)"), "second");
    EXPECT_EQ(Xpath(File(), "string(/language/parameters/item/@value)"), "2");
    EXPECT_EQ(Xpath(File(), "count(/language/application/form)"), "2");
    // xmllint --noout exits 0 only for a well-formed file.
    EXPECT_EQ(RunCommand({"xmllint", "--noout", File()}).ExitCode, 0);
}

TEST_F(ProfileTest, KindDetectionAndSavingOverTheOtherKind)
{
    // A save of the other kind changes the file's kind and keeps the other forms.
    language.Parameters.Add("A=1");
    // A binary save followed by an XML save turns the file into XML and keeps Old, with Label1's
    // entry as a control element.
    SaveForm("Old", "old", "Label1.TLabel.\"Old label\".\"\"\t");
    language.XmlMode = true;
    SaveForm("New", "new", "");
    EXPECT_TRUE(IsXmlProfile(File()));
    EXPECT_EQ(Xpath(File(), "count(//form)"), "2");
    EXPECT_EQ(Xpath(File(), "string(//form[@name='Old']//control[@name='Label1']/@caption)"), "Old label");
    language.XmlMode = false;
    SaveForm("Newer", "newer", "");
    EXPECT_EQ(RecordForms(), (std::vector<std::string>{"Demo:Old", "Demo:New", "Demo:Newer"}));
    language.Form = {"Old", "", "", ""};
    ASSERT_TRUE(language.Load(true));
    // Back in the binary kind, Old's form data reads as first saved.
    EXPECT_EQ(language.FormData, "Label1.TLabel.\"Old label\".\"\"\t");
    // A damaged binary profile is written over by neither kind; an empty file holds nothing.
    for (const bool xml : {false, true}) {
        language.XmlMode = xml;
        WriteFile(File(), std::string(30, 'x'));
        language.Form = {"Form", "TForm", "", ""};
        EXPECT_FALSE(language.Save()) << xml;
        EXPECT_EQ(ReadFile(File()), std::string(30, 'x')) << xml;
        WriteFile(File(), "");
        EXPECT_TRUE(language.Save()) << xml;
        EXPECT_EQ(IsXmlProfile(File()), xml);
    }
    language.XmlMode = false;

    // A hand-written file with an upper-case "<?XML" declaration, upper-case element names and an
    // item outside parameters. It still counts as XML, names match without case, and only items
    // inside parameters are read.
    WriteFile(File(), "<?XML version=\"1.0\"?>\n<LANGUAGE codepage=\"English\"><Parameters><ITEM name=\"x\" value=\"1\"/>"
                      "</Parameters><APPLICATION name=\"DEMO\"><form name=\"mainform\" caption=\"Hand\"/></APPLICATION>"
                      "<item name=\"stray\" value=\"2\"/></LANGUAGE>\n");
    EXPECT_TRUE(IsXmlProfile(File()));
    language.Form = {"MainForm", "", "", ""};
    ASSERT_TRUE(language.Load(true));
    EXPECT_EQ(language.Parameters.Text(), "x=1\r\n"); // only from parameters inside language
    EXPECT_EQ(language.Form.Caption, "Hand");
    // Element names match without case on save as on load.
    language.XmlMode = true;
    // Saving over it leaves one root and one form, so the upper-case elements are reused, not
    // added again.
    SaveForm("MainForm", "Saved", "");
    EXPECT_EQ(Xpath(File(), "count(/*)"), "1");
    EXPECT_EQ(Xpath(File(), "count(//form)"), "1");
    EXPECT_EQ(Xpath(File(), "string(//form/@caption)"), "Saved");
}

// Three binary records, with Other's B between Demo's MainForm and C, are converted to XML and
// back, and the result is compared with the original.
TEST_F(ProfileTest, ConversionRoundTripKeepsEverything)
{
    language.Parameters.Add("AddressFormat=Name;Street");
    const std::string mainData =
        TextsEntry("Label1", "TLabel", "Name:", "") + TextsEntry("Button1", "TButton", "OK", "Open|Opens a file") +
        LinesEntry("Combo1", "TComboBox", "Minutes\r\nHours\r\n", true) + TextsEntry("Combo1", "TComboBox", "", "Pick") +
        LinesEntry("View1", "TListView", "Name\r\n\r\nSize\r\n", true) +
        LinesEntry("StringTable1", "TAStringTable", "MSG_A=Hello\r\nMSG_B=Bye\r\n", false);
    language.Form = {"MainForm", "TMainForm", "Main", "The main form"};
    language.FormData = mainData;
    ASSERT_TRUE(language.Save());
    language.AppName = "Other";
    SaveForm("B", "b", TextsEntry("Label2", "TLabel", "x", ""));
    language.AppName = "Demo";
    SaveForm("C", "c", "");
    TABinaryProfile before;
    std::string error;
    ASSERT_TRUE(ReadBinaryProfile(File(), before, error));

    ASSERT_TRUE(language.ConvertToXml("English"));
    // A second conversion to the kind the file already has returns false.
    EXPECT_FALSE(language.ConvertToXml("English")); // already XML
    EXPECT_EQ(RunCommand({"xmllint", "--noout", File()}).ExitCode, 0);
    // Demo's two records, though not next to each other, share one application element.
    EXPECT_EQ(Xpath(File(), "count(/language/application)"), "2"); // Demo's records make one element
    EXPECT_EQ(Xpath(File(), "count(/language/application[@name='Demo']/form)"), "2");
    // Combo1's lines entry and texts entry merge into one control element.
    EXPECT_EQ(Xpath(File(), "count(//control[@name='Combo1'])"), "1");
    EXPECT_EQ(Xpath(File(), "string(//control[@name='Combo1']/items/item[2]/@value)"), "Hours");
    EXPECT_EQ(Xpath(File(), "count(//control[@name='View1']/columns/column)"), "3");

    ASSERT_TRUE(language.ConvertToBinary("English"));
    EXPECT_FALSE(language.ConvertToBinary("English"));
    TABinaryProfile after;
    ASSERT_TRUE(ReadBinaryProfile(File(), after, error));
    EXPECT_EQ(after.HeaderLanguage, "English");
    EXPECT_EQ(after.Parameters, before.Parameters);
    ASSERT_EQ(after.Records.size(), 3u);
    EXPECT_EQ(after.Records[0].RecordForm, "MainForm");
    // Records come back grouped by application: MainForm, C, then Other's B, where before the
    // order was MainForm, B, C.
    EXPECT_EQ(after.Records[1].RecordForm, "C"); // grouped by application now
    EXPECT_EQ(after.Records[2].RecordApplication, "Other");
    EXPECT_EQ(after.Records[0].RecordCaption, "Main");
    EXPECT_EQ(after.Records[0].RecordHint, "The main form");
    EXPECT_EQ(after.Records[0].RecordClass, "TMainForm");
    // before.Records[1] is Other's B, now the third record.
    EXPECT_EQ(after.Records[2].Data, before.Records[1].Data);
    // After the round trip, each control's texts entry comes before its lines entry. Combo1's
    // texts move ahead of its lines, and View1, which had only lines, gains an empty texts entry.
    const std::string expected = TextsEntry("Label1", "TLabel", "Name:", "") +
                                 TextsEntry("Button1", "TButton", "OK", "Open|Opens a file") +
                                 TextsEntry("Combo1", "TComboBox", "", "Pick") +
                                 LinesEntry("Combo1", "TComboBox", "Minutes\r\nHours\r\n", true) +
                                 TextsEntry("View1", "TListView", "", "") +
                                 LinesEntry("View1", "TListView", "Name\r\n\r\nSize\r\n", true) +
                                 LinesEntry("StringTable1", "TAStringTable", "MSG_A=Hello\r\nMSG_B=Bye\r\n", false);
    EXPECT_EQ(after.Records[0].Data, expected);
}

// Controls nested in a panel come out in document order: Panel1, its Label1, then B.
TEST_F(ProfileTest, NestedControlsAreVisited)
{
    WriteFile(File(), "<?xml version=\"1.0\"?><language codepage=\"English\"><application name=\"Demo\">"
                      "<form name=\"F\"><controls><control class=\"TPanel\" name=\"Panel1\" caption=\"P\">"
                      "<controls><control class=\"TLabel\" name=\"Label1\" caption=\"Inner\"/></controls></control>"
                      "<control class=\"TButton\" name=\"B\" caption=\"After\"/></controls></form>"
                      "</application></language>");
    ASSERT_TRUE(ConvertFileToBinary(File()));
    TABinaryProfile profile;
    std::string error;
    ASSERT_TRUE(ReadBinaryProfile(File(), profile, error));
    ASSERT_EQ(profile.Records.size(), 1u);
    EXPECT_EQ(profile.Records[0].Data, TextsEntry("Panel1", "TPanel", "P", "") + TextsEntry("Label1", "TLabel", "Inner", "") +
                                           TextsEntry("B", "TButton", "After", ""));
}

// The file carries a version 1.1 declaration, standalone and a DOCTYPE; Load with Apply false
// needs only its parameters. A later XML save through the same parser must carry none of those
// fields over.
TEST_F(ProfileTest, EachFileStartsFromCleanPrologueFields)
{
    WriteFile(File(), "<?xml version=\"1.1\" standalone=\"yes\"?>\n<!DOCTYPE language SYSTEM \"x.dtd\">\n"
                      "<language><parameters><item name=\"E\" value=\"1\"/></parameters></language>\n");
    ASSERT_TRUE(language.Load(false));
    // Converting another language leaves this one's parameters and tree alone.
    const std::string german = language.ProfileFileName("German");
    TProfileUser other;
    other.ProfilePath = language.ProfilePath;
    other.LocalePath = language.LocalePath;
    other.Language = "German";
    other.Parameters.Add("G=1");
    other.Form = {"F", "", "", ""};
    ASSERT_TRUE(other.Save());
    // Converting German runs apart from this user's Parameters, which keep the one item loaded
    // above.
    ASSERT_TRUE(language.ConvertToXml("German"));
    EXPECT_EQ(language.Parameters.Text(), "E=1\r\n");
    EXPECT_EQ(language.Parameters.Count(), 1);
    language.Language = "French";
    language.XmlMode = true;
    SaveForm("F", "f", "");
    const std::string french = ReadFile(language.ProfileFileName("French"));
    EXPECT_EQ(french.find("DOCTYPE"), std::string::npos);
    EXPECT_EQ(french.find("standalone"), std::string::npos);
    EXPECT_EQ(french.find("1.1"), std::string::npos);
    // 38 characters is exactly the length of the plain declaration expected.
    EXPECT_EQ(french.substr(0, 38), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

// The link points to a target that does not exist. Saving must replace the link with a regular
// file and must not create the target; test -L exits 1 when the path is no link.
TEST_F(ProfileTest, SavesReplaceTheFileWhole)
{
    // A symbolic link at the profile's place is replaced, never written through.
    const std::string target = language.ProfilePath + "target";
    ASSERT_EQ(symlink(target.c_str(), File().c_str()), 0);
    SaveForm("F", "f", "");
    EXPECT_NE(RunCommand({"test", "-e", target}).ExitCode, 0);
    EXPECT_EQ(RunCommand({"test", "-L", File()}).ExitCode, 1);
    EXPECT_EQ(RecordForms(), std::vector<std::string>{"Demo:F"});

    // A folder in the profile's place: nothing is written, and Save says so.
    language.Language = "Folder";
    RunCommand({"mkdir", File()});
    language.Form = {"F", "", "", ""};
    EXPECT_FALSE(language.Save());
    language.XmlMode = true;
    EXPECT_FALSE(language.Save());
    language.ProfilePath = "/nonexistent/profiles";
    EXPECT_FALSE(language.Save());
    // Counts the entries, with errors discarded, in the folder that would hold the file; 0 shows
    // the failed saves created nothing there.
    EXPECT_EQ(RunCommand({"sh", "-c", "ls -A " + ShellQuote(File().substr(0, File().rfind('/'))) + " 2>/dev/null | wc -l"}).Out, "0\n");
}

TEST_F(ProfileTest, DamagedBinaryProfilesEndTheReadingSafely)
{
    language.Parameters.Add("P=1");
    SaveForm("A", "a", TextsEntry("L", "TLabel", "x", ""));
    SaveForm("B", "b", "");
    const std::string good = ReadFile(File());
    // Header, "P=1\r\n", the first record's head and data; then the second head's DataSize.
    const size_t secondSize = 24 + 5 + 512 + TextsEntry("L", "TLabel", "x", "").size() + 508;
    struct Case {
        const char* what;
        std::string bytes;
        size_t records;
    };
    // Overwrites four bytes at offset with size in little-endian order; -1 becomes four 0xFF
    // bytes. The cases place the parameters size at offset 20 and the first data size in the last
    // four bytes of its 512-byte head, at 24 + 5 + 508.
    auto withSize = [&](size_t offset, int32_t size) {
        std::string bytes = good;
        bytes.replace(offset, 4, LittleEndianBytes(static_cast<uint32_t>(size), 4));
        return bytes;
    };
    // Damage inside the first record leaves no records. Damage after it, in the truncated second
    // head or the second data size, keeps the first one.
    const Case cases[] = {
        {"truncated header", good.substr(0, 10), 0},
        {"truncated record head", good.substr(0, good.size() - 100), 1},
        {"truncated data", good.substr(0, 24 + 5 + 512 + 3), 0},
        {"parameters size -1", withSize(20, -1), 0},
        {"parameters size 2^31-1", withSize(20, 0x7FFFFFFF), 0},
        {"data size -1", withSize(24 + 5 + 508, -1), 0},
        {"data size 2^31-1", withSize(24 + 5 + 508, 0x7FFFFFFF), 0},
        {"second data size 2^31-1", withSize(secondSize, 0x7FFFFFFF), 1},
    };
    for (const Case& c : cases) {
        WriteFile(File(), c.bytes);
        TABinaryProfile profile;
        std::string error;
        // A damaged file still reads as success, with error set and the records before the damage
        // kept.
        ASSERT_TRUE(ReadBinaryProfile(File(), profile, error)) << c.what;
        EXPECT_NE(error, "") << c.what;
        EXPECT_EQ(profile.Records.size(), c.records) << c.what;
        language.Form = {"A", "", "", ""};
        // The result is ignored; the load only has to end without harm.
        language.Load(true);
        // Neither converted nor overwritten: the unreadable rest would be lost.
        EXPECT_FALSE(ConvertFileToXml(File())) << c.what;
        EXPECT_FALSE(language.Save()) << c.what;
        EXPECT_EQ(ReadFile(File()), c.bytes) << c.what;
        // The tool reports the damage on standard error and exits with 1.
        const TCommandResult dump = RunCommand({ToolPath("tikkora-lng"), "dump", File()});
        EXPECT_EQ(dump.ExitCode, 1) << c.what;
        EXPECT_NE(dump.Err, "") << c.what;
    }
}

TEST_F(ProfileTest, ToolDumpsAndConverts)
{
    language.Parameters.Add("AddressFormat=Name;Street");
    SaveForm("MainForm", "Main", TextsEntry("Label1", "TLabel", "Name:", "") +
                                     LinesEntry("Combo1", "TComboBox", "Minutes\r\nHours\r\n", true));
    const std::string tool = ToolPath("tikkora-lng");
    TCommandResult result = RunCommand({tool, "dump", File()});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // The dump lists the language, each parameter, each record's fields and each form data entry,
    // with list entries marked "(list)" and escapes kept.
    EXPECT_EQ(result.Out, "language English\n"
                          "parameter AddressFormat=Name;Street\n"
                          "record application=\"Demo\" form=\"MainForm\" class=\"TMainForm\" caption=\"Main\" hint=\"\" data=66\n"
                          "    entry Label1.TLabel first=\"Name:\" second=\"\"\n"
                          "    entry Combo1.TComboBox (list) first=\"Minutes\\r\\nHours\\r\\n\"\n");
    EXPECT_EQ(RunCommand({tool, "to-xml", File()}).ExitCode, 0);
    // A second to-xml exits 1, because the file is XML already; running with no arguments exits 2.
    EXPECT_EQ(RunCommand({tool, "to-xml", File()}).ExitCode, 1);
    result = RunCommand({tool, "xml", File()});
    EXPECT_EQ(result.ExitCode, 0);
    EXPECT_NE(result.Out.find("  element parameters\n    element item\n      @name=\"AddressFormat\"\n"), std::string::npos)
        << result.Out;
    EXPECT_EQ(RunCommand({tool, "to-binary", File()}).ExitCode, 0);
    EXPECT_EQ(RunCommand({tool}).ExitCode, 2);
}

// Random damage to a valid XML file and a valid binary profile: the readers end cleanly. The
// sanitizer build runs this with many more rounds (TIKKORA_MUTATIONS).
TEST_F(ProfileTest, MutatedFilesAreReadSafely)
{
    const char* env = std::getenv("TIKKORA_MUTATIONS");
    // TIKKORA_MUTATIONS sets the number of rounds; a value atoi cannot read gives 0 rounds.
    const int rounds = env != nullptr ? std::atoi(env) : 4000;
    language.Parameters.Add("P=1");
    language.XmlMode = true;
    SaveForm("MainForm", "Main", TextsEntry("Label1", "TLabel", "Name:", "Tip|Hint") +
                                     LinesEntry("Combo1", "TComboBox", "A\r\nB\r\n", true) +
                                     LinesEntry("S", "TAStringTable", "K=V\r\n", false));
    const std::string xml = ReadFile(File());
    language.XmlMode = false;
    language.Language = "Binary";
    SaveForm("MainForm", "Main", TextsEntry("Label1", "TLabel", "Name:", "Tip|Hint"));
    const std::string binary = ReadFile(File());
    static const char specials[] = "<>&;\"'/=![]?-\t\r\n\\.|#x0\xff";
    // The fixed seed makes every run apply the same damage, so a failing round repeats.
    std::mt19937 random(8);
    // Uniform over 0 to n - 1; n must be at least 1, which holds because bytes is never left
    // empty.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    TAXmlParser parser(nullptr);
    for (int round = 0; round < rounds; ++round) {
        // Even rounds damage the XML file and odd rounds the binary one, each starting again from
        // the undamaged bytes.
        const bool isXml = round % 2 == 0;
        std::string bytes = isXml ? xml : binary;
        // One to four edits each: replace a byte with a special character, erase one to eight
        // bytes (erase stops at the end), insert a special character, or set a byte to any value.
        for (size_t edits = 1 + pick(4); edits > 0; --edits) {
            const size_t at = pick(bytes.size());
            switch (pick(4)) {
            // sizeof specials - 1 leaves out the string's terminating zero.
            case 0: bytes[at] = specials[pick(sizeof specials - 1)]; break;
            case 1: bytes.erase(at, 1 + pick(8)); break;
            case 2: bytes.insert(at, 1, specials[pick(sizeof specials - 1)]); break;
            case 3: bytes[at] = static_cast<char>(pick(256)); break;
            }
            // An erase can empty the text; "<" keeps it non-empty for the next pick.
            if (bytes.empty())
                bytes = "<";
        }
        if (isXml) {
            // XML is parsed from memory, then the form found is taken through form data text and
            // read back.
            parser.Xml().SetText(bytes);
            parser.ParseXml();
            parser.BuildXml();
            const TAXmlNode* form = parser.FindNodeByPath("language/application/form");
            if (form != nullptr)
                ReadFormData(BuildFormData(form->Children, ""));
        } else {
            // The binary reader takes a path, so the damaged bytes go through the file; each
            // record read is also turned into XML control nodes.
            WriteFile(File(), bytes);
            TABinaryProfile profile;
            std::string error;
            ReadBinaryProfile(File(), profile, error);
            for (const TALanguageRecord& record : profile.Records) {
                TAXmlParser converted(nullptr);
                AddFormDataControls(converted.XmlNodes(), record.Data);
            }
        }
    }
    // The test passes when no round crashes; no result is checked.
    SUCCEED();
}

} // namespace
