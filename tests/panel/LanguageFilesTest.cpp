// The language files shipped with the panel: the English one holds the forms' own texts as the
// language component saves them, the German one a text for each of those; and the help of each
// language names the controls and its topics as that language's file does.

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "PanelTest.h"
#include "base/Paths.h"
#include "components/Asimplelanguage.h"
#include "panel/About.h"
#include "panel/Edithost.h"
#include "panel/Options.h"
#include "panel/Selecthost.h"
#include "support/LanguageFileEntries.h"

namespace {

using ShippedLanguageFiles = PanelTest;

// The forms' texts saved now, next to the shipped files: a form of the files that gains a control
// or a message shows here until both files have its text. (The saved file stays in the build
// folder's saved-language/, to start the files' update from.)
TEST_F(ShippedLanguageFiles, HoldATextForEveryTextOfTheForms)
{
    Start();
    App->CreateForm<TOptionForm>();
    App->CreateForm<THostForm>();
    App->CreateForm<TEditHostForm>();
    App->CreateForm<TAboutForm>();
    std::filesystem::create_directories(BuildDir() + "/saved-language");
    const std::string saved = BuildDir() + "/saved-language/00000409.ini";
    std::filesystem::remove(saved);
    Panel->Language->SetFileName(saved); // handed to every form
    for (int i = 0; i < Screen->FormCount(); ++i)
        for (int c = 0; c < Screen->Forms(i)->ComponentCount(); ++c)
            if (auto* language = dynamic_cast<TASimpleLanguage*>(Screen->Forms(i)->Components(c)))
                language->Save();
    std::set<std::string> texts;
    for (const std::string& entry : Entries(saved))
        if (!RunTimeValue(entry))
            texts.insert(entry);
    ASSERT_GT(texts.size(), 100u);

    for (const char* id : {"00000409", "00000407"}) {
        const std::string shipped = DataFolder() + "Language/" + id + ".ini";
        ASSERT_TRUE(std::filesystem::exists(shipped)) << shipped;
        const std::set<std::string> entries = Entries(shipped);
        EXPECT_EQ(Missing(texts, entries), std::vector<std::string>{}) << id << ": texts it lacks (" << saved << ")";
        EXPECT_EQ(Missing(entries, texts), std::vector<std::string>{}) << id << ": entries that address nothing";
        EXPECT_TRUE(entries.count("TikkoraPanel/FileMenu")) << id << " (" << saved << ")";
    }
}

// A help source file's text.
std::string HelpSource(const std::string& File)
{
    std::ifstream in(std::string(TIKKORA_SOURCE_DIR) + "/help/" + File);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// HTML text as it reads: entities for "<", ">" and "&" replaced, blanks and line breaks as one blank.
std::string Readable(const std::string& Html)
{
    std::string text = std::regex_replace(Html, std::regex(R"(\s+)"), " ");
    for (const auto& [entity, character] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        text = std::regex_replace(text, std::regex(entity), character);
    return text;
}

// The names a language file gives the controls: each text without its "&"s, also without a
// closing ":" or "...", the part before a " (", and each part of a hint.
std::set<std::string> NamesOf(const std::string& LanguageFile)
{
    std::set<std::string> names;
    const auto add = [&](std::string Name) {
        Name.erase(std::remove(Name.begin(), Name.end(), '&'), Name.end());
        names.insert(Name);
        if (!Name.empty() && Name.back() == ':')
            names.insert(Name.substr(0, Name.size() - 1));
        if (const size_t open = Name.find(" ("); open != std::string::npos)
            names.insert(Name.substr(0, open));
    };
    for (const auto& [entry, text] : EntryTexts(LanguageFile)) {
        add(text);
        if (const size_t bar = text.find('|'); bar != std::string::npos) {
            add(text.substr(0, bar));
            add(text.substr(bar + 1));
        }
    }
    return names;
}

struct HelpLanguage {
    const char* Folder;
    const char* Id;
    std::set<std::string> Buttons; // of the message boxes, which the desktop names
};
const HelpLanguage HelpLanguages[] = {{"en", "00000409", {"Yes", "No"}}, {"de", "00000407", {"Ja", "Nein"}}};

// Every control a help page names (<span class="ui">, a path of menus "File > Settings" part by
// part) has that name in the language file.
TEST(HelpPages, NameTheControlsAsTheLanguageFileDoes)
{
    for (const HelpLanguage& language : HelpLanguages) {
        const std::set<std::string> names = NamesOf(DataFolder() + "Language/" + language.Id + ".ini");
        std::vector<std::string> unknown;
        int count = 0;
        for (const auto& page : std::filesystem::directory_iterator(std::string(TIKKORA_SOURCE_DIR) + "/help/" + language.Folder)) {
            if (page.path().extension() != ".html")
                continue;
            const std::string html = HelpSource(std::string(language.Folder) + "/" + page.path().filename().string());
            static const std::regex control(R"re(<span class="ui">([^<]*)</span>)re");
            for (std::sregex_iterator m(html.begin(), html.end(), control), end; m != end; ++m) {
                const std::string path = Readable((*m)[1]);
                for (size_t from = 0, to; from <= path.size(); from = to + 3) {
                    to = std::min(path.find(" > ", from), path.size());
                    const std::string name = path.substr(from, to - from);
                    ++count;
                    if (!names.count(name) && !language.Buttons.count(name))
                        unknown.push_back(page.path().filename().string() + ": " + name);
                }
            }
        }
        EXPECT_GT(count, 80) << language.Folder;
        EXPECT_EQ(unknown, std::vector<std::string>{}) << language.Folder << ": names the language file lacks";
    }
}

// The pages on a form or a page of one carry its name in their title and in the table of contents.
TEST(HelpPages, NameTheirTopicsAsTheLanguageFileDoes)
{
    const std::pair<const char*, const char*> topics[] = {
        {"about.html", "TikkoraPanel/AboutItem.Hint"},
        {"settings.html", "OptionForm/Caption"},
        {"settings-general.html", "OptionForm/GeneralTab"},
        {"settings-time-source.html", "OptionForm/TimeSourceTab"},
        {"settings-network.html", "OptionForm/NetworkTab"},
        {"settings-notification.html", "OptionForm/NotificationTab"},
        {"settings-event-log.html", "OptionForm/EventLogTab"},
        {"settings-server-mode.html", "OptionForm/ServerModeTab"},
        {"server-list.html", "HostForm/Caption"},
        {"server-test.html", "HostForm/TestTab"},
        {"host-editor.html", "EditHostForm/Caption"},
        {"wizard-network.html", "WizardForm/NetworkCaption"},
        {"wizard-time-source.html", "WizardForm/SourceCaption"},
        {"wizard-time-server.html", "WizardForm/HostCaption"},
        {"wizard-server-mode.html", "WizardForm/ServerCaption"},
        {"wizard-complete.html", "WizardForm/FinalCaption"},
    };
    for (const HelpLanguage& language : HelpLanguages) {
        const std::map<std::string, std::string> texts = EntryTexts(DataFolder() + "Language/" + language.Id + ".ini");
        const std::string contents = Readable(HelpSource(std::string(language.Folder) + "/tikkora.qhp"));
        for (const auto& [page, entry] : topics) {
            ASSERT_TRUE(texts.count(entry)) << language.Id << ": " << entry;
            const std::string name = texts.at(entry);
            const std::string html = Readable(HelpSource(std::string(language.Folder) + "/" + page));
            std::smatch title, listed;
            ASSERT_TRUE(std::regex_search(html, title, std::regex("<h1>(.*?)</h1>"))) << page;
            EXPECT_NE(title[1].str().find(name), std::string::npos) << language.Folder << "/" << page << ": " << name;
            ASSERT_TRUE(std::regex_search(contents, listed, std::regex("title=\"([^\"]*)\" ref=\"" + std::string(page))))
                << page;
            EXPECT_NE(listed[1].str().find(name), std::string::npos) << language.Folder << "/tikkora.qhp, " << page << ": "
                                                                      << name;
        }
    }
}

} // namespace
