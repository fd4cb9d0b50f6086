// The Language menu: the language files found, the switch of every open form and of the help
// file, and what is stored.

#include <QImage>

#include <filesystem>
#include <fstream>

#include "PanelTest.h"
#include "components/Adigitaldisplay.h"
#include "base/Paths.h"
#include "components/Asimplelanguage.h"
#include "os/Registry.h"
#include "panel/About.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"
#include "ui/ComCtrls.h"
#include "ui/ExtCtrls.h"
#include "ui/Graphics.h"
#include "ui/HelpRouter.h"
#include "ui/Menus.h"
#include "ui/StdCtrls.h"
#include "ui/TrayIcon.h"

namespace {

// A panel whose language files are in a folder of the test's own.
class TPanelWithLanguages : public TTikkoraPanel {
public:
    TPanelWithLanguages(TComponent* Owner, const std::string& Folder) : TTikkoraPanel(Owner) { LanguageFolder = Folder; }
};

class LanguageMenu : public PanelTest {
protected:
    // The captions of the Language menu's entries, with "*" for the checked one.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> entries;
        for (int i = 0; i < Panel->ViewLanguageItem->Count(); ++i) {
            const TMenuItem* item = Panel->ViewLanguageItem->Items(i);
            entries.push_back(item->Caption() + (item->Checked() ? " *" : "") + (item->Enabled() ? "" : " (off)"));
        }
        return entries;
    }
    static std::string StoredLanguage()
    {
        TATikkoraSettings settings;
        settings.Load();
        return settings.Language();
    }
    static void StoreLanguage(const std::string& Id)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(SettingsKey, true));
        reg.WriteString("Language", Id);
    }
    // A folder of language files, each giving the File menu a caption of its own.
    std::string Languages(const std::vector<std::string>& Files)
    {
        const std::string folder = MakeTestFolder("Language") + "/";
        for (const std::string& file : Files)
            std::ofstream(folder + file) << "[TikkoraPanel]\nFileMenu=" << file << "\n";
        return folder;
    }
    void StartWith(const std::string& Folder) { Panel = App->CreateForm<TPanelWithLanguages>(Folder); }
};

TEST_F(LanguageMenu, TheShippedLanguagesSwitchEveryOpenFormAndTheHelp)
{
    Start();
    auto* about = App->CreateForm<TAboutForm>();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"German", "US *"}));
    EXPECT_EQ(Panel->LanguageIds->Text(), "00000407\r\n00000409\r\n");
    EXPECT_TRUE(Panel->ViewLanguageItem->Items(0)->RadioItem());

    Panel->ViewLanguageItem->Items(0)->Click();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"German *", "US"}));
    EXPECT_EQ(Panel->FileMenu->Caption(), "&Datei");
    EXPECT_EQ(Panel->ServiceStartItem->Caption(), "Dienst &starten");
    EXPECT_EQ(about->RightsLabel->Caption(), "Alle Rechte vorbehalten");
    EXPECT_EQ(Panel->MessageText("MSG_CONNECTING"), "Verbindung zum Server wird aufgebaut...");
    EXPECT_EQ(StoredLanguage(), "00000407");
    EXPECT_EQ(Panel->HelpRouter->HelpFile, HelpFileName("00000407"));

    Panel->ViewLanguageItem->Items(1)->Click();
    EXPECT_EQ(Panel->FileMenu->Caption(), "&File");
    EXPECT_EQ(about->RightsLabel->Caption(), "All Rights Reserved");
    EXPECT_EQ(StoredLanguage(), "00000409");
}

// What the main window shows of its message texts: the service's state, the status, the unit of
// the difference and the tray's hint.
struct Shown {
    std::string State, Status, Unit, TrayHint;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& S, std::ostream* Out)
{
    *Out << "{\"" << S.State << "\", \"" << S.Status << "\", \"" << S.Unit << "\", \"" << S.TrayHint << "\"}";
}

// A switch shows every text made from the message table anew at once: the service's state, the
// status bar's text, the unit of the difference and the tray's hint.
TEST_F(LanguageMenu, ASwitchShowsTheMessageTextsInTheNewLanguageAtOnce)
{
    StoreClockStatus("ntp.test", 0, 1500, NowUTC());
    Start();
    Panel->UpdateBtnClick(nullptr);
    const std::string time = Panel->ServerDateDisplay->Caption() + " " + Panel->ServerTimeDisplay->Caption();
    const auto shown = [&] {
        return Shown{Panel->StatusPanel1().Text(), Panel->StatusPanel2().Text(), Panel->DiffUnitDisplay->Caption(),
                     Panel->TrayIcon->Hint()};
    };
    const Shown english{"  Service manager not running", "  Connecting to server...", "SEC",
                        "Last update: " + time + "\r\nSNTP: ntp.test"};
    const Shown german{"  Dienstmanager läuft nicht", "  Verbindung zum Server wird aufgebaut...", "SEK",
                       "Letzte Aktualisierung: " + time + "\r\nSNTP: ntp.test"};
    EXPECT_EQ(shown(), english);
    Panel->ViewLanguageItem->Items(0)->Click();
    EXPECT_EQ(shown(), german);
    Panel->ViewLanguageItem->Items(1)->Click();
    EXPECT_EQ(shown(), english);
}

// Before the first update the difference ("+0.000") shows the unit of seconds of the language
// shown, from the start and after a switch.
TEST_F(LanguageMenu, BeforeTheFirstUpdateTheUnitSpeaksTheLanguage)
{
    StoreLanguage("00000407");
    Start();
    EXPECT_EQ(Panel->DiffUnitDisplay->Caption(), "SEK");
    Panel->ViewLanguageItem->Items(1)->Click();
    EXPECT_EQ(Panel->DiffUnitDisplay->Caption(), "SEC");
    Panel->ViewLanguageItem->Items(0)->Click();
    EXPECT_EQ(Panel->DiffUnitDisplay->Caption(), "SEK");
}

// The about box's banner says what Tikkora is below the product's name in the language shown,
// whole within the banner; its picture leaves that line free, and the rest of it is the same in
// every language.
TEST_F(LanguageMenu, TheAboutBoxsBannerSpeaksTheLanguage)
{
    Start();
    auto* about = App->CreateForm<TAboutForm>();
    const QRect line(86, 44, 340 - 86, 16);
    // The columns of the line where text shows (light on the dark blue band).
    const auto written = [&](const QImage& Banner) {
        std::vector<int> columns;
        for (int x = line.left(); x <= line.right(); ++x)
            for (int y = line.top(); y <= line.bottom(); ++y)
                if (qGray(Banner.pixel(x, y)) >= 0x90) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    };
    EXPECT_EQ(written(LoadResourceImage("PANEL_ABOUT")), std::vector<int>{}) << "the picture's own text";

    QImage banners[2];
    for (int language : {0, 1}) {
        Panel->ViewLanguageItem->Items(language)->Click();
        about->Show();
        banners[language] = about->LogoImage->Picture().Bitmap().Image();
        about->Hide();
        const std::vector<int> columns = written(banners[language]);
        ASSERT_FALSE(columns.empty()) << language;
        EXPECT_LT(columns.back(), 334) << language << ": the line ends within the banner";
    }
    EXPECT_EQ(Panel->MessageText("ABOUT_SUBTITLE"), "Network Time Synchronization");
    EXPECT_NE(banners[0].copy(line), banners[1].copy(line)) << "German and English write the same";
    EXPECT_EQ(banners[0].copy(0, 0, 340, line.top()), banners[1].copy(0, 0, 340, line.top()));
}

TEST_F(LanguageMenu, TheStoredLanguageAppliesAtTheStart)
{
    StoreLanguage("00000407");
    Start();
    EXPECT_EQ(Panel->FileMenu->Caption(), "&Datei");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"German *", "US"}));
}

// A user whose stored settings are closed to them (here the panel's thread runs as nobody) gets
// the desktop's language where a file speaks it, German of Austria the German file, and nothing
// is stored or said of it; a user who can read the settings gets the stored language.
TEST_F(LanguageMenu, ClosedSettingsGiveTheDesktopsLanguage)
{
    StoreLanguage("00000409");
    const ScopedEnv locale("LC_ALL", "de_AT.UTF-8");
    auto* reader = NewForm<TTikkoraPanel>(App.get());
    EXPECT_EQ(reader->FileMenu->Caption(), "&File") << "the stored language wins";
    delete reader;
    TTikkoraPanel* panel;
    {
        const AsNobody nobody;
        panel = NewForm<TTikkoraPanel>(App.get());
    }
    EXPECT_EQ(panel->FileMenu->Caption(), "&Datei");
    EXPECT_EQ(panel->MessageText("MSG_CONNECTING"), "Verbindung zum Server wird aufgebaut...");
    Panel = panel;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"German *", "US"}));
    EXPECT_EQ(panel->StatusPanel2().Text(), "");
    EXPECT_EQ(StoredLanguage(), "00000409");
    delete panel;
}

TEST_F(LanguageMenu, WithoutLanguageFilesTheDisabledPlaceholderStays)
{
    StartWith(Languages({"readme.txt", "00000407.ini.bak"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"- No Language Profiles available - (off)"}));
    EXPECT_EQ(Panel->LanguageIds->Count(), 0);
    EXPECT_EQ(Panel->FileMenu->Caption(), "&File");
}

// Each language file gets an entry named as the system names its id (a name it does not know
// stands for itself), in the order of the files' names; a name that could lead out of the folder
// gets none.
TEST_F(LanguageMenu, EachLanguageFileGetsAnEntryByItsName)
{
    StartWith(Languages({"a.b.ini", "0000040C.ini", "Klingon.ini", "..x.ini"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"French", "Klingon", "a.b"}));
    EXPECT_EQ(Panel->LanguageIds->Text(), "0000040C\r\nKlingon\r\na.b\r\n");
    Panel->ViewLanguageItem->Items(1)->Click();
    EXPECT_EQ(Panel->FileMenu->Caption(), "Klingon.ini");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"French", "Klingon *", "a.b"}));
}

// Language files are found without regard to the case of their names, as the stored id is.
TEST_F(LanguageMenu, AFileNameInAnotherLetterCaseIsFound)
{
    StoreLanguage("0000040c");
    StartWith(Languages({"0000040C.INI", "00000409.ini"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"US", "French *"}));
    EXPECT_EQ(Panel->FileMenu->Caption(), "0000040C.INI");
    EXPECT_EQ(StoredLanguage(), "0000040c");
}

// A language without a help file of its own keeps its forms' texts and is stored as chosen; the
// help falls back to English.
TEST_F(LanguageMenu, ALanguageWithoutHelpIsStoredAsChosenWithTheEnglishHelp)
{
    StartWith(Languages({"0000040C.ini", "00000409.ini"}));
    ASSERT_FALSE(std::filesystem::exists(HelpFileName("0000040C")));
    ASSERT_EQ(Entries(), (std::vector<std::string>{"US *", "French"}));
    Panel->ViewLanguageItem->Items(1)->Click();
    EXPECT_EQ(Panel->FileMenu->Caption(), "0000040C.ini");
    EXPECT_EQ(StoredLanguage(), "0000040C");
    EXPECT_EQ(Panel->HelpRouter->HelpFile, HelpFileName("00000409"));
}

// A stored id is a file name's stem, nothing more: one that would lead out of the folder, or names
// no file, gives English.
TEST_F(LanguageMenu, AStoredIdThatIsNoPlainNameGivesEnglish)
{
    const std::string folder = Languages({"00000407.ini", "00000409.ini"});
    std::ofstream(folder + "../outside.ini") << "[TikkoraPanel]\nFileMenu=outside\n";
    std::filesystem::create_directories(folder + "sub");
    std::ofstream(folder + "sub/00000407.ini") << "[TikkoraPanel]\nFileMenu=sub\n";
    StoreLanguage("../outside");
    StartWith(folder);
    EXPECT_EQ(Panel->FileMenu->Caption(), "00000409.ini");
    for (const std::string id : {"../outside", "..", "sub/00000407", "\\00000407", "0000040C", ""}) {
        Panel->SetLanguage("00000407", -1);
        ASSERT_EQ(Panel->FileMenu->Caption(), "00000407.ini");
        Panel->SetLanguage(id, -1);
        EXPECT_EQ(Panel->FileMenu->Caption(), "00000409.ini") << id;
        EXPECT_EQ(Panel->Language->FileName(), folder + "00000409.ini") << id;
        EXPECT_EQ(StoredLanguage(), "00000409") << id;
    }
}

} // namespace
