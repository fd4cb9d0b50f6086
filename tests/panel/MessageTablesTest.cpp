// The message tables of the panel and the wizard against their sources: every key that a
// program's code looks up is in each table it may show it from (its built-in English table and
// the string table of each shipped language file), and no table holds a key that nothing looks up.
// The keys are read from the sources: every string literal of a key's form.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "panel/MainMessages.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "wizard/WizardMessages.h"

namespace {

using Keys = std::set<std::string>;

const std::string Sources = TIKKORA_SOURCE_DIR;

// Literals of a key's form that are no message keys: the pictures built into the programs and an
// environment variable.
const Keys NotKeys = {"PANEL_ABOUT", "PANEL_DIFF",    "PANEL_LOCAL",           "PANEL_SERVER",
                      "PANEL_TRAY",  "PANEL_TOOLBAR", "PANEL_TOOLBAR_DISABLED", "QT_QPA_PLATFORM"};

// The string literals of a key's form ("TEST_ERROR_SOCKET") in the program's sources.
Keys LiteralsOfKeyForm(const std::string& Folder)
{
    static const std::regex literal(R"re("([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)")re");
    Keys found;
    for (const auto& entry : std::filesystem::directory_iterator(Sources + "/" + Folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h")
            continue;
        std::ifstream file(entry.path());
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m)
            found.insert((*m)[1]);
    }
    return found;
}

Keys LookedUp(const std::string& Folder)
{
    Keys keys;
    for (const std::string& literal : LiteralsOfKeyForm(Folder))
        if (!NotKeys.count(literal))
            keys.insert(literal);
    return keys;
}

// Keys compare without regard to case, as the table looks them up.
Keys KeysOf(const std::vector<std::string>& Lines)
{
    Keys keys;
    for (const std::string& line : Lines)
        keys.insert(UpperCase(line.substr(0, line.find('='))));
    return keys;
}

Keys KeysOf(const std::string& LanguageFile, const std::string& Section)
{
    TIniFile ini(Sources + "/data/Language/" + LanguageFile);
    TStringList names;
    ini.ReadSection(Section, names);
    std::vector<std::string> lines;
    for (int i = 0; i < names.Count(); ++i)
        lines.push_back(names.Strings(i));
    return KeysOf(lines);
}

std::vector<std::string> Without(const Keys& A, const Keys& B)
{
    std::vector<std::string> rest;
    std::set_difference(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(rest));
    return rest;
}

TEST(MessageTables, HoldEveryKeyTheProgramsLookUpAndNoOther)
{
    struct Table {
        const char* Name;
        const char* Program; // the folder of its sources
        std::function<Keys()> Held;
    };
    const Table tables[] = {
        {"panel/MainMessages.cpp", "panel", [] { return KeysOf(DefaultPanelMessages()); }},
        {"00000409.ini", "panel", [] { return KeysOf("00000409.ini", "TikkoraPanel.StringTable.Strings"); }},
        {"00000407.ini", "panel", [] { return KeysOf("00000407.ini", "TikkoraPanel.StringTable.Strings"); }},
        {"wizard/WizardMessages.cpp", "wizard", [] { return KeysOf(DefaultWizardMessages()); }},
        {"00000409.ini", "wizard", [] { return KeysOf("00000409.ini", "WizardForm.StringTable.Strings"); }},
        {"00000407.ini", "wizard", [] { return KeysOf("00000407.ini", "WizardForm.StringTable.Strings"); }},
    };
    for (const Table& table : tables) {
        const Keys wanted = LookedUp(table.Program);
        ASSERT_GT(wanted.size(), 10u) << table.Program << ": its sources were not read";
        const Keys held = table.Held();
        EXPECT_EQ(Without(wanted, held), std::vector<std::string>{}) << table.Name << " (" << table.Program
                                                                     << "): the keys it lacks";
        EXPECT_EQ(Without(held, wanted), std::vector<std::string>{}) << table.Name << " (" << table.Program
                                                                     << "): the keys nothing looks up";
    }
}

// The literals that are no keys are still in the sources, so that none of them hides a key.
TEST(MessageTables, TheLiteralsThatAreNoKeysAreInTheSources)
{
    Keys literals = LiteralsOfKeyForm("panel");
    literals.merge(LiteralsOfKeyForm("wizard"));
    EXPECT_EQ(Without(NotKeys, literals), std::vector<std::string>{});
}

} // namespace
