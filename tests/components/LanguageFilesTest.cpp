// The language file that speaks the user's locale: its own id first, else its language in
// another country; the locale from LC_ALL, LC_MESSAGES or LANG, the first set.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "components/LanguageFiles.h"
#include "support/TestEnvironment.h"

namespace {

std::string FolderOf(const std::string& Name, std::initializer_list<const char*> Files)
{
    const std::string folder = MakeTestFolder(Name);
    for (const char* file : Files)
        std::ofstream(folder + "/" + file) << "[TikkoraPanel]\n";
    return folder;
}

TEST(LocaleLanguage, TheLocalesOwnFileElseItsLanguagesElseNone)
{
    const std::string shipped = FolderOf("shipped", {"00000407.ini", "00000409.ini", "0000040c.INI", "0000XY07.ini",
                                                     "00000410.txt", "readme.ini"});
    const std::string austrian = FolderOf("austrian", {"00000407.ini", "00000C07.ini"});
    struct Case {
        const char* LcAll;
        const char* LcMessages;
        const char* Lang;
        std::string Folder;
        const char* Id;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", nullptr, nullptr, shipped, "00000407"},
        {"de_AT.UTF-8", nullptr, nullptr, shipped, "00000407"}, // German of another country
        {"de_CH", nullptr, nullptr, austrian, "00000407"},       // the first of its language
        {"de_AT@euro", nullptr, nullptr, austrian, "00000C07"},  // its own before its language's
        {"en_GB.UTF-8", nullptr, nullptr, shipped, "00000409"},
        {"fr_CA", nullptr, nullptr, shipped, "0000040c"},        // as the file's name has it
        {"it_IT.UTF-8", nullptr, nullptr, shipped, ""},          // no Italian file ("00000410.txt" is none)
        {"C.UTF-8", nullptr, nullptr, shipped, ""},
        {"POSIX", nullptr, "de_DE.UTF-8", shipped, ""},          // LC_ALL first
        {"", "de_DE.UTF-8", "en_US.UTF-8", shipped, "00000407"}, // an empty one counts as not set
        {nullptr, nullptr, "de_DE.UTF-8", shipped, "00000407"},
        {nullptr, nullptr, nullptr, shipped, ""},
        {"de_DE.UTF-8", nullptr, nullptr, shipped + "/missing", ""},
    };
    for (const Case& c : cases) {
        const ScopedEnv all("LC_ALL", c.LcAll), messages("LC_MESSAGES", c.LcMessages), lang("LANG", c.Lang);
        EXPECT_EQ(LocaleLanguageId(c.Folder), c.Id)
            << (c.LcAll ? c.LcAll : "-") << " " << (c.LcMessages ? c.LcMessages : "-") << " "
            << (c.Lang ? c.Lang : "-") << " in " << c.Folder;
    }
}

} // namespace
