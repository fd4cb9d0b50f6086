#pragma once
// The language files shipped in a folder (Language/<8-hex-digit language id>.ini), and the one
// that speaks the user's locale, for a user whose stored language cannot be read.

#include <string>
#include <vector>

// The names of the ".ini" files in Folder (any letter case), sorted: the order does not depend
// on the file system.
std::vector<std::string> LanguageFileNames(const std::string& Folder);

// The language id of the file in Folder that speaks the user's locale (LC_ALL, LC_MESSAGES or
// LANG, e.g. de_DE.UTF-8): the file of the locale's own id, else the first of the same language
// (German of Austria takes 00000407.ini), as its name has it; empty when none does.
std::string LocaleLanguageId(const std::string& Folder);
