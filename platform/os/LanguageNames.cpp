/*
 * Maps the POSIX locale in the environment to a Windows locale id by matching it against the
 * language-tag table, and publishes that id as the user's "Locale" fact.
 */
#include "LanguageNames.h"

#include <cstdlib>

#include "rtl/Strings.h"

std::string WindowsLocaleId(const std::string& PosixLocale)
{
    // The codeset and modifier are dropped and "_" becomes "-": "de_DE.UTF-8" gives "de-DE".
    std::string name = PosixLocale.substr(0, PosixLocale.find_first_of(".@"));
    for (char& c : name)
        if (c == '_')
            c = '-';
    const std::string language = name.substr(0, name.find('-'));
    if (language.empty())
        return "";
    const TRegistryFact* first = nullptr;
    for (const TRegistryFact& fact : LanguageTagFacts()) {
        const std::string tag = std::string(fact.Text).substr(0, std::string(fact.Text).find(';'));
        if (SameText(tag, name))
            return "0000" + std::string(fact.Name);
        // The first tag of the same language that has a country is the fallback, for "de" alone or
        // an unknown country.
        if (!first && SameText(tag.substr(0, tag.find('-')), language) && tag.find('-') != std::string::npos)
            first = &fact;
    }
    return first ? "0000" + std::string(first->Name) : "";
}

std::string UserLocaleId()
{
    // The first non-empty variable decides, even when it names no known language.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return WindowsLocaleId(value);
    }
    return "";
}

const std::vector<TRegistryFact>& InternationalFacts()
{
    // Read once; facts keeps a pointer into locale, which is why both are statics.
    static const std::string locale = UserLocaleId();
    static const std::vector<TRegistryFact> facts =
        locale.empty() ? std::vector<TRegistryFact>{} : std::vector<TRegistryFact>{{"", "Locale", locale.c_str()}};
    return facts;
}
