// The Language menu: the language files found, and the switch of the forms' language and of
// the help file.

#include <algorithm>
#include <filesystem>
#include <vector>

#include "Main.h"
#include "MainCommandRules.h"
#include "base/Paths.h"
#include "components/Asimplelanguage.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "ui/ComCtrls.h"
#include "ui/HelpRouter.h"
#include "ui/Menus.h"

namespace {

bool IsFile(const std::string& Path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(Path, error);
}

// The language files' names, sorted (the menu's order does not depend on the file system).
std::vector<std::string> LanguageFileNames(const std::string& Folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Folder, error)) {
        const std::filesystem::path& path = entry.path();
        if (entry.is_regular_file(error) && LowerCase(path.extension().string()) == ".ini")
            names.push_back(path.filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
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

// The language file of Id translates every form; the help file of Id, else the English one,
// becomes the help (both names matched without regard to case). The stored language is the one whose file was applied, also when its help
// falls back to English. An id that is no plain file name stem counts as missing.
void TTikkoraPanel::SetLanguage(const std::string& Id, int Index)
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
    if (id != Settings->Language() && !Settings->SaveLanguage(id))
        ShowStatusMessage("STATUS_NOT_SAVED");
}
