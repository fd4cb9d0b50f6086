#pragma once
// Language facts Windows keeps in the registry and programs read to name languages, served
// read-only:
//   HKEY_LOCAL_MACHINE\<LanguageTagsPath>  one value per language id (4 hexadecimal digits)
//                                          holding "tag;name", e.g. "0407" = "de-DE;German (Germany)"
//   HKEY_CURRENT_USER\<InternationalPath>  "Locale": the user's locale id (8 hexadecimal
//                                          digits), from LC_ALL, LC_MESSAGES or LANG; absent
//                                          when none of them names a known language

#include <string>
#include <vector>

#include "RegistryStore.h"

inline constexpr const char* LanguageTagsPath = "Software\\Classes\\Mime\\Database\\Rfc1766";
inline constexpr const char* InternationalPath = "Control Panel\\International";

const std::vector<TRegistryFact>& LanguageTagFacts();
// Read once per process.
const std::vector<TRegistryFact>& InternationalFacts();

// The user's locale id (8 hexadecimal digits) from LC_ALL, LC_MESSAGES or LANG, the first of them
// set, as it is now; empty when it names no known language.
std::string UserLocaleId();

// The Windows locale id of a POSIX locale name ("de_DE.UTF-8" -> "00000407"; a language alone
// or an unknown country takes the language's first country), empty when it names no known language ("C", "POSIX", "").
std::string WindowsLocaleId(const std::string& PosixLocale);
