// The Language menu: the language files found, and the switch of the forms' language and of
// the help file.

#include <filesystem>
#include <vector>

#include "Main.h"
#include "MainCommandRules.h"
#include "base/Paths.h"
#include "components/Asimplelanguage.h"
#include "components/LanguageFiles.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "settings/SettingsAccess.h"
#include "ui/ComCtrls.h"
#include "ui/HelpRouter.h"
#include "ui/Menus.h"

namespace {

bool IsFile(const std::string& Path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(Path, error);
}

} // namespace

void TTikkoraPanel::BuildLanguageMenu()
{
    LanguageIds->Clear();
    const std::vector<std::string> files = LanguageFileNames(LanguageFolder);
    if (files.empty())
        return; // the placeholder stays
    ViewLanguageItem->Clear();
    ViewNoLanguageItem = nullptr;
    int tag = 1;
    for (const std::string& file : files) {
        const std::string id = LanguageIdOfFile(file);
        const std::string name = IsPlainLanguageId(id) ? Language->FindLanguageName(id, false) : std::string();
        if (name.empty())
            continue;
        auto* item = new TMenuItem(this);
        item->SetCaption(name);
        item->SetRadioItem(true);
        item->Tag = tag++;
        item->OnClick = [this](TObject* Sender) { LanguageItemClick(Sender); };
        ViewLanguageItem->Add(item);
        LanguageIds->Add(id);
    }
}

void TTikkoraPanel::LanguageItemClick(TObject* Sender)
{
    const intptr_t tag = static_cast<TMenuItem*>(Sender)->Tag;
    if (tag > 0 && tag <= LanguageIds->Count())
        SetLanguage("", static_cast<int>(tag - 1));
}

// Settings closed to this user hold no language for them: the desktop's, where a language file
// speaks it, is shown and not stored.
void TTikkoraPanel::ApplyStartLanguage()
{
    const std::string desktop = SettingsAccess() == saNone ? LocaleLanguageId(LanguageFolder) : "";
    if (desktop.empty())
        SetLanguage(Settings->Language(), -1);
    else
        ApplyLanguage(desktop, -1);
}

void TTikkoraPanel::SetLanguage(const std::string& Id, int Index)
{
    const std::string id = ApplyLanguage(Id, Index);
    if (id != Settings->Language() && !Settings->SaveLanguage(id))
        ShowStatusMessage("STATUS_NOT_SAVED");
}

// The language file of Id translates every form; the help file of Id, else the English one,
// becomes the help (both names matched without regard to case). The id applied is the one whose
// file was applied, also when its help falls back to English. An id that is no plain file name
// stem counts as missing.
std::string TTikkoraPanel::ApplyLanguage(const std::string& Id, int Index)
{
    THourglass busy;
    std::string id = Id;
    if (Index < 0)
        Index = LanguageIds->IndexOf(id);
    else
        id = LanguageIds->Strings(Index);

    std::string file = FindFileIgnoringCase(LanguageFolder, id + ".ini");
    if (!IsPlainLanguageId(id) || !IsFile(file)) {
        id = FallbackLanguageId;
        file = FindFileIgnoringCase(LanguageFolder, id + ".ini");
    }
    if (IsFile(file))
        Language->SetFileName(file);

    std::string help = HelpFileName(id);
    if (!IsFile(help))
        help = HelpFileName(FallbackLanguageId);
    if (IsFile(help))
        HelpRouter->HelpFile = help;

    for (int i = 0; i < ViewLanguageItem->Count(); ++i) {
        TMenuItem* item = ViewLanguageItem->Items(i);
        item->SetChecked(item->Tag > 0 && item->Tag == Index + 1); // never the placeholder
    }
    return id;
}
