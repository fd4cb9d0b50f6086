// The panel's dialogs show every text whole in every language the panel ships: the settings
// dialog on each of its pages (with each of its notes too), the server list on both of its pages,
// the host editor and the about box.

#include "PanelTest.h"
#include "panel/About.h"
#include "panel/Edithost.h"
#include "panel/Options.h"
#include "panel/Selecthost.h"
#include "support/TextsShown.h"
#include "ui/Menus.h"

namespace {

using DialogLayout = PanelTest;

TEST_F(DialogLayout, EveryTextOfEveryDialogShowsWholeInEveryLanguage)
{
    Start();
    auto* options = App->CreateForm<TOptionForm>();
    auto* hosts = App->CreateForm<THostForm>();
    auto* about = App->CreateForm<TAboutForm>();
    ASSERT_GE(Panel->ViewLanguageItem->Count(), 2);
    for (int language = 0; language < Panel->ViewLanguageItem->Count(); ++language) {
        TMenuItem* item = Panel->ViewLanguageItem->Items(language);
        SCOPED_TRACE(item->Caption());
        item->Click();
        for (TWinControl* dialog : std::initializer_list<TWinControl*>{options, hosts, hosts->EditHostForm, about})
            EXPECT_EQ(CutTexts(*dialog), std::vector<std::string>{}) << dialog->Name();
        for (const char* key : {"OPTIONS_READONLY", "OPTIONS_HIDDEN"}) {
            options->ShowSaveNote(Panel->MessageText(key));
            EXPECT_EQ(CutTexts(*options), std::vector<std::string>{}) << key;
        }
        options->ShowSaveNote("");
    }
}

} // namespace
