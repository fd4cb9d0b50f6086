// The language files shipped with the panel: the English one holds the forms' own texts as the
// language component saves them, the German one a text for each of those.

#include <filesystem>
#include <algorithm>
#include <set>

#include "PanelTest.h"
#include "base/Paths.h"
#include "components/Adigitaldisplay.h"
#include "components/Asimplelanguage.h"
#include "components/Aversioninfolabel.h"
#include "panel/About.h"
#include "panel/Edithost.h"
#include "panel/Options.h"
#include "panel/Selecthost.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"
#include "ui/StdCtrls.h"

namespace {

// "Section/Key" of every entry of a language file.
std::set<std::string> Entries(const std::string& File)
{
    std::set<std::string> entries;
    TIniFile ini(File);
    TStringList sections;
    ini.ReadSections(sections);
    for (int s = 0; s < sections.Count(); ++s) {
        TStringList keys;
        ini.ReadSection(sections.Strings(s), keys);
        for (int k = 0; k < keys.Count(); ++k)
            entries.insert(sections.Strings(s) + "/" + keys.Strings(k));
    }
    return entries;
}

// The component an entry's text belongs to ("Form.Owner/Name"; "Name.Hint" is a hint), or null.
TComponent* ComponentOf(const std::string& Entry)
{
    const std::string section = Entry.substr(0, Entry.find('/'));
    const std::string key = Entry.substr(Entry.find('/') + 1);
    std::vector<std::string> path;
    for (size_t from = 0, dot; from <= section.size(); from = dot + 1) {
        dot = std::min(section.find('.', from), section.size());
        path.push_back(section.substr(from, dot - from));
    }
    path.push_back(key);
    TComponent* component = nullptr;
    for (int i = 0; i < Screen->FormCount() && !component; ++i)
        if (Screen->Forms(i)->Name() == path[0])
            component = Screen->Forms(i);
    for (size_t i = 1; i < path.size() && component; ++i)
        component = component->FindComponent(path[i]);
    return component;
}

// What a control shows at run time rather than a text of the form: the clock displays, the
// version block's fields, and what an edit or combo box holds (each opening of a dialog fills
// them). The files leave them out, so that a language switch never shows a stale value.
bool RunTimeValue(const std::string& Entry)
{
    TComponent* component = ComponentOf(Entry);
    return dynamic_cast<TADigitalDisplay*>(component) || dynamic_cast<TAVersionInfoLabel*>(component) ||
           dynamic_cast<TEdit*>(component) || dynamic_cast<TComboBox*>(component);
}

std::string FormOf(const std::string& Entry) { return Entry.substr(0, Entry.find_first_of("./")); }

// The entries of From that In lacks, of the forms In has texts for.
std::vector<std::string> Missing(const std::set<std::string>& From, const std::set<std::string>& In)
{
    std::set<std::string> forms;
    for (const std::string& entry : In)
        forms.insert(FormOf(entry));
    std::vector<std::string> missing;
    for (const std::string& entry : From)
        if (forms.count(FormOf(entry)) && !In.count(entry))
            missing.push_back(entry);
    return missing;
}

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

} // namespace
