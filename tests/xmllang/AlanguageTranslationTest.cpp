// Forms written to and translated from profiles of both kinds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoForm.h"
#include "LanguageTestSupport.h"
#include "components/Astringtable.h"
#include "support/Command.h"
#include "support/TestEnvironment.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "xmllang/Alanguage.h"
#include "xmllang/AlanguageFormData.h"
#include "xmllang/AlanguageProfile.h"
#include "xmllang/BinaryProfile.h"

namespace {

class Translation : public LanguageTest {};

TEST_F(Translation, EveryTextOfAFormComesBackFromBothKinds)
{
    // The binary kind runs first, then XML, both under the one profile name "English", so each
    // pass starts by deleting whatever file the last pass wrote.
    for (const bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "XML" : "binary");
        RemoveProfile("English");
        auto* saved = NewForm<TDemoForm>(App.get());
        saved->SetGermanTexts();
        // The third argument picks the kind of profile, and the IsXmlProfile check after Save
        // confirms that the written file is of that kind.
        Use(saved->Language1, "English", xml);
        ASSERT_TRUE(saved->Language1->Save());
        EXPECT_EQ(IsXmlProfile(Profile("English")), xml);
        // The password must not reach the profile in either kind; the XML layout test likewise
        // expects no PassEdit element at all.
        EXPECT_EQ(ReadFile(Profile("English")).find("secret"), std::string::npos) << "a password stays out";

        // The fresh form starts with its own built-in texts, so its texts can only equal those of
        // saved if reading the profile set them.
        auto* fresh = NewForm<TDemoForm>(App.get());
        Use(fresh->Language1, "English", xml);
        EXPECT_EQ(FormTexts(fresh), FormTexts(saved));
        delete fresh;
        delete saved;
    }
}

// Saves the demo form as an XML profile and checks its layout through XPath queries, then runs
// xmllint, whose --noout mode prints nothing and exits 0 only for well-formed XML.
TEST_F(Translation, TheXmlProfileHasTheLayoutOfItsElementsAndAttributes)
{
    auto* form = NewForm<TDemoForm>(App.get());
    Use(form->Language1, "English", true);
    // A parameter set before Save must come out as a single item under /language/parameters, with
    // the text before "=" as its name and the rest as its value.
    TStringList parameters;
    parameters.Add("AddressFormat=Name;Street");
    form->Language1->SetParameters(parameters);
    ASSERT_TRUE(form->Language1->Save());
    const std::string file = Profile("English");
    // Both predicates sit in the base path: the codepage attribute must equal the profile name and
    // the application must be Demo. A wrong nesting therefore makes every query built on it yield
    // zero or an empty string.
    const std::string formPath = "/language[@codepage='English']/application[@name='Demo']/form[@name='DemoForm']";
    const std::string panel = formPath + "/controls/control[@name='Panel1']";
    // Each case pairs an expression with the string Xpath must return; counts come back as digits,
    // so an absent node reads "0". The name() concatenations check attribute order: the form
    // element writes name, caption, class, while its controls write class, name, caption, tip.
    // Components without texts (Separator, Language1, PassEdit) get no element, and ListBox1
    // appears only inside GroupBox1.
    const struct {
        std::string expression;
        std::string value;
    } cases[] = {
        {"count(/language/parameters/item[@name='AddressFormat'][@value='Name;Street'])", "1"},
        {"count(" + formPath + ")", "1"},
        {"concat(name(" + formPath + "/@*[1]), name(" + formPath + "/@*[2]), name(" + formPath + "/@*[3]))",
         "namecaptionclass"},
        {"string(" + formPath + "/@class)", "TDemoForm"},
        {"string(" + formPath + "/hint)", "Demo|The form of the language demo"},
        {"name(" + formPath + "/*[2])", "controls"},
        // The panel has no texts; its element holds those of the components it owns.
        {"count(" + panel + "/@*)", "2"},
        {"concat(name(" + panel + "/controls/control[1]/@*[1]), name(" + panel + "/controls/control[1]/@*[2]), name(" +
             panel + "/controls/control[1]/@*[3]), name(" + panel + "/controls/control[1]/@*[4]))",
         "classnamecaptiontip"},
        {"string(" + panel + "/controls/control[@name='Label1']/@class)", "TLabel"},
        {"string(" + panel + "/controls/control[@name='Label1']/@caption)", "Name:"},
        {"string(" + panel + "/controls/control[@name='Label1']/@tip)", "Name"},
        {"string(" + panel + "/controls/control[@name='Label1']/hint)", "The name of the time server"},
        {"string(" + panel + "/controls/control[@name='ComboBox1']/@caption)", "Hours"},
        {"count(" + panel + "/controls/control[@name='ComboBox1']/items/item)", "3"},
        {"string(" + panel + "/controls/control[@name='ComboBox1']/items/item[3]/@value)", "Days"},
        {"count(" + panel + "/controls/control[@name='ListView1']/@caption)", "0"},
        {"string(" + panel + "/controls/control[@name='ListView1']/columns/column[2]/@caption)", "Address"},
        {"string(" + panel + "/controls/control[@name='StringTable1']/strings/string[@id='MSG_SAVED']/@value)",
         "Profile saved."},
        {"count(" + panel + "/controls/control[@name='StringTable1']/@tip)", "0"},
        {"string(" + formPath + "/controls/control[@name='GroupBox1']/controls/control[@name='ListBox1']/items/item[2]/@value)",
         "beta"},
        {"count(" + formPath + "/controls/control[@name='ListBox1'])", "0"},
        {"string(" + formPath + "/controls/control[@name='OpenItem']/@class)", "TMenuItem"},
        {"count(//control[@name='Separator'])", "0"},
        {"count(//control[@name='Language1'])", "0"},
        {"count(//control[@name='PassEdit'])", "0"},
        {"string(" + formPath + "/controls/control[@name='Edit1']/hint)", "The time server"},
        {"count(" + formPath + "/controls/control[@name='Edit1']/@tip)", "0"},
    };
    // Each failure prints its own expression, so a broken case names itself.
    for (const auto& c : cases)
        EXPECT_EQ(Xpath(file, c.expression), c.value) << c.expression;
    EXPECT_EQ(RunCommand({"xmllint", "--noout", file}).ExitCode, 0);
}

// A form of single components, for the rules of one kind at a time.
class TSmallForm : public TForm {
public:
    // The form's name must be SmallForm because the hand-written profiles below name their form
    // that way. The language component is named Language, which a case below relies on when a
    // label of that name must take nothing.
    explicit TSmallForm(TComponent* Owner) : TForm(Owner)
    {
        SetName("SmallForm");
        Language = new TALanguage(this);
        Language->SetName("Language");
    }
    // The owner defaults to the form. Only TControl descendants get the form as parent, so
    // Add<TLabel>("Blank") is owned by the form and placed on it, while Add<TMenuItem>("Menu") is
    // only owned.
    template <class T>
    T* Add(const std::string& Name, TComponent* Owner = nullptr)
    {
        auto* component = new T(Owner ? Owner : this);
        component->SetName(Name);
        if constexpr (std::is_base_of_v<TControl, T>)
            component->SetParent(this);
        return component;
    }
    // Public so that the tests can call Use, Save and the conversions on it directly.
    TALanguage* Language;
};

// Gives each rule of the binary writer one component, then compares the single record's data byte
// for byte.
TEST_F(Translation, BinaryEntriesOfEachKind)
{
    auto* form = NewForm<TSmallForm>(App.get());
    Use(form->Language, "English", false);
    // "Menu" has caption "-" and no hint, and the record leaves it out. "Hinted" has the same
    // caption plus a hint, so it is written with both.
    auto* menu = form->Add<TMenuItem>("Menu");
    menu->SetCaption("-");
    auto* hinted = form->Add<TMenuItem>("Hinted");
    hinted->SetCaption("-");
    hinted->SetHint("between");
    // An empty string table and a label without caption are both missing from the expected record.
    form->Add<TAStringTable>("Empty");
    form->Add<TLabel>("Blank");
    auto* view = form->Add<TListView>("View");
    // The empty middle caption stays as an empty line, giving "A\r\n\r\nC", so C keeps its place
    // as the third column.
    for (const char* caption : {"A", "", "C"})
        view->Columns().Add()->SetCaption(caption);
    // The line holds a double quote and a tab, which the record uses as its own delimiters. The
    // expected data shows each of them written as a blank, as in "say  hi  now".
    form->Add<TAStringTable>("Table")->Data().Add("KEY=say \"hi\"\tnow");
    ASSERT_TRUE(form->Language->Save());
    TABinaryProfile profile;
    std::string error;
    // Parses the file into records and leaves a message in error when it fails.
    ASSERT_TRUE(ReadBinaryProfile(Profile("English"), profile, error));
    ASSERT_EQ(profile.Records.size(), 1u);
    // No separator without a hint, no empty table, no blank label; column places kept.
    EXPECT_EQ(profile.Records[0].Data, "Hinted.TMenuItem.\"-\".\"between\"\tView.TListView.Data.\"A\r\n\r\nC\"\t"
                                       "Table.TAStringTable.\"KEY=say  hi  now\r\n\"\t");
}

TEST_F(Translation, ListViewColumnsStayInPlace)
{
    // Captions "A", "", "C" saved in binary, and converted to XML and back, land on the
    // same columns; the empty one leaves its column alone.
    for (const bool convert : {false, true}) {
        SCOPED_TRACE(convert ? "converted" : "saved");
        RemoveProfile("English");
        auto* saved = NewForm<TSmallForm>(App.get());
        Use(saved->Language, "English", false);
        auto* view = saved->Add<TListView>("View");
        for (const char* caption : {"A", "", "C"})
            view->Columns().Add()->SetCaption(caption);
        ASSERT_TRUE(saved->Language->Save());
        // In the converted pass the profile goes to XML and back to binary before the fresh form
        // reads it, so both conversions must keep the empty caption in its place.
        if (convert) {
            ASSERT_TRUE(saved->Language->ConvertToXml("English"));
            ASSERT_TRUE(saved->Language->ConvertToBinary("English"));
        }
        // The fresh view has four columns (x, y, z, w) while the profile holds three captions. The
        // expected result is A, y, C, w: the empty caption leaves y alone, and w has no entry at
        // all.
        auto* fresh = NewForm<TSmallForm>(App.get());
        // The view and its columns are created before Use, so the columns already exist when the
        // profile is applied.
        auto* other = fresh->Add<TListView>("View");
        for (const char* caption : {"x", "y", "z", "w"})
            other->Columns().Add()->SetCaption(caption);
        Use(fresh->Language, "English", false);
        std::vector<std::string> captions;
        for (int i = 0; i < other->Columns().Count(); ++i)
            captions.push_back(other->Columns().Items(i)->Caption());
        EXPECT_EQ(captions, (std::vector<std::string>{"A", "y", "C", "w"}));
        delete fresh;
        delete saved;
    }
}

// Profiles written in a national 8-bit set or in UTF-16 (here by iconv, as a translator's tools
// write them) translate the form.
TEST_F(Translation, XmlProfilesInOtherEncodingsApply)
{
    const std::string greek = "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1"; // Καλημέρα
    const std::string russian = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";                 // Привет
    // Label goes into the XML declaration and Charset is iconv's name for the byte conversion.
    // They differ only for UnicodeBE, which keeps the label UTF-16 while writing big-endian bytes
    // without a mark.
    const struct {
        const char* Language;
        const char* Label;
        const char* Charset; // iconv's, for the bytes
        std::string Text;
    } cases[] = {
        {"Greek", "ISO-8859-7", "ISO-8859-7", greek},
        {"Russian", "KOI8-R", "KOI8-R", russian},
        {"Russian5", "ISO-8859-5", "ISO-8859-5", russian},
        {"Unicode", "UTF-16", "UTF-16", greek + " " + russian},   // with a byte-order mark
        {"UnicodeBE", "UTF-16", "UTF-16BE", greek + " " + russian}, // without one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Language);
        // The source is written in UTF-8 while its declaration already names the target set. Once
        // iconv has converted it, the file's bytes agree with its label.
        const std::string source = Folder() + "/profile.utf8";
        WriteFile(source, std::string("<?xml version=\"1.0\" encoding=\"") + c.Label + "\"?>\n" +
                              "<language codepage=\"" + c.Language + "\">\n<application name=\"Demo\">\n" +
                              "<form name=\"DemoForm\" caption=\"" + c.Text + "\">\n<controls>\n" +
                              "<control class=\"TPanel\" name=\"Panel1\"><controls>\n" +
                              "<control class=\"TLabel\" name=\"Label1\" caption=\"" + c.Text + ":\" tip=\"" + c.Text +
                              "\"/>\n</controls></control>\n</controls>\n</form>\n</application>\n</language>\n");
        // The charset and the paths go in as $1 to $3 rather than being spliced into the shell
        // text; the "sh" after the script becomes $0.
        const TCommandResult iconv = RunCommand(
            {"sh", "-c", "iconv -f UTF-8 -t \"$1\" \"$2\" > \"$3\"", "sh", c.Charset, source, Profile(c.Language)});
        ASSERT_EQ(iconv.ExitCode, 0) << iconv.Err;
        // Every case has non-ASCII text, so the bytes must differ from the source. This keeps the
        // test from passing by reading a file that still holds UTF-8.
        ASSERT_NE(ReadFile(Profile(c.Language)), ReadFile(source));

        auto* form = NewForm<TDemoForm>(App.get());
        Use(form->Language1, c.Language, true);
        // Whatever the file's encoding, the applied texts must come out as the same UTF-8 bytes
        // that went into the source.
        EXPECT_EQ(form->Caption(), c.Text);
        EXPECT_EQ(form->Label1->Caption(), c.Text + ":");
        delete form;
    }
}

// Hand-written profiles, XML or binary, are applied to a small form whose components hold known
// old texts. Each case lists lines that must appear among FormTexts afterwards.
TEST_F(Translation, AppliedProfilesOfHandWrittenForms)
{
    struct Case {
        const char* what;
        bool xml;
        // For binary cases the string is built with TextsEntry and LinesEntry and written by
        // WriteBinaryForm. For XML cases it is spliced into a fixed document under the form
        // SmallForm.
        std::string controls; // XML control elements, or the form data text
        std::vector<std::string> expected; // some of the texts after applying
    } cases[] = {
        {"a combo box with saved items keeps its text and hint (binary)", false,
         TextsEntry("Combo", "TComboBox", "new text", "new hint") + LinesEntry("Combo", "TComboBox", "x\r\ny\r\n", true),
         {"Combo.TComboBox text=[x] hint=[old hint] items=[x|y]"}},
        {"... but takes its caption as text (XML)", true,
         R"(<control class="TComboBox" name="Combo" caption="new text"><items><item value="x"/><item value=""/><item value="y"/></items></control>)",
         {"Combo.TComboBox text=[new text] hint=[old hint] items=[x|y]"}},
        {"a button without caption attribute gets an empty caption", true,
         R"(<control class="TButton" name="Button" tip="Tip"/>)", {"Button.TButton text=[] hint=[Tip|]"}},
        {"two column elements change the first two columns", true,
         R"(<control class="TListView" name="View"><columns><column caption="1"/><column caption="2"/></columns></control>)",
         {"View.TListView text=[] hint=[] columns=[1|2|c]"}},
        {"a column element without caption still counts", true,
         R"(<control class="TListView" name="View"><columns><column/><column caption="2"/></columns></control>)",
         {"View.TListView text=[] hint=[] columns=[a|2|c]"}},
        {"a table element without lines leaves the table alone", true,
         R"(<control class="TAStringTable" name="Table"/>)", {"Table.TAStringTable lines=[OLD=old]"}},
        {"a table element with lines replaces them, blank ones left out", true,
         R"(<control class="TAStringTable" name="Table"><strings><string id="A" value="1"/><string id="" value="2"/></strings></control>)",
         {"Table.TAStringTable lines=[A=1]"}},
        {"a key found only as the end of another name is not taken", false,
         TextsEntry("XButton", "TButton", "wrong", "") + TextsEntry("Label", "TLabel", "right", ""),
         {"Button.TButton text=[old] hint=[old hint]", "Label.TLabel text=[right] hint=[]"}},
        {"the first entry is found without its tab", false, TextsEntry("Button", "TButton", "first", "h"),
         {"Button.TButton text=[first] hint=[h]"}},
        {"the component named like the language component takes nothing", true,
         R"(<control class="TLabel" name="Language" caption="no"/><control class="TLabel" name="Label" caption="yes"/>)",
         {"Label.TLabel text=[yes] hint=[]"}},
    };
    // Among the cases, the binary combo keeps "x" as its text and ignores "new text", while the
    // XML combo takes its caption as text and drops the empty item. An "XButton" entry must not
    // reach Button, which keeps "old".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first so that a binary case cannot read the file a previous XML case wrote, or
        // the reverse.
        RemoveProfile("English");
        if (c.xml)
            WriteFile(Profile("English"), "<?xml version=\"1.0\"?><language codepage=\"English\"><application name=\"Demo\">"
                                          "<form name=\"SmallForm\"><controls>" +
                                              c.controls + "</controls></form></application></language>");
        else
            WriteBinaryForm("English", "SmallForm", c.controls);
        // Old values are set before Use: the combo has one selected item "old", the button caption
        // "old", the view columns a, b, c, and the table the line OLD=old. The expected lines show
        // which survive, such as columns=[1|2|c] after two column elements.
        auto* form = NewForm<TSmallForm>(App.get());
        auto* combo = form->Add<TComboBox>("Combo");
        combo->Items().Add("old");
        combo->SetItemIndex(0);
        combo->SetHint("old hint");
        auto* button = form->Add<TButton>("Button");
        button->SetCaption("old");
        button->SetHint("old hint");
        auto* view = form->Add<TListView>("View");
        for (const char* caption : {"a", "b", "c"})
            view->Columns().Add()->SetCaption(caption);
        form->Add<TAStringTable>("Table")->Data().Add("OLD=old");
        form->Add<TLabel>("Label");
        Use(form->Language, "English", c.xml);
        const std::vector<std::string> texts = FormTexts(form);
        // Contains looks for each expected line anywhere in texts, so the lines of other
        // components go unchecked.
        for (const std::string& line : c.expected)
            EXPECT_THAT(texts, testing::Contains(line));
        delete form;
    }
}

} // namespace
