// The language files shipped with the panel: the English one holds the forms' own texts as the
// language component saves them, the German one a text for each of those.

#include <filesystem>
#include <algorithm>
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

} // namespace
