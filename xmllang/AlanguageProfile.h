#pragma once
// The language component's work on profile files, free of forms: where a language's profile
// lives and which languages have one, its kind, reading its parameters and finding a form in
// it, writing one form into it (XML or binary), and converting profiles between the two kinds.
// TALanguage (Alanguage.h) runs these for its owner form; the form data text of the binary
// kind is in AlanguageFormData.h.
//
// Profile names never leave the profile folder, and every write replaces the file whole
// through a new file in the same folder.

#include <functional>
#include <string>
#include <vector>

#include "rtl/StringList.h"
#include "xmllang/Axmlparser.h"
#include "xmllang/BinaryProfile.h"

// The head of the form a profile is written from.
struct TAFormTexts {
    std::string Name;
    std::string ClassName;
    std::string Caption;
    std::string Hint;
};

// A folder as profile paths keep it: without trailing separators ("/" alone stays).
std::string WithoutTrailingSeparators(const std::string& Path);
// The profile file of a language: ProfilePath/LocalePath/Language.lng; "" when ProfilePath is
// empty or the language is no plain name (empty, ".", "..", or holding "/" or "\").
std::string ProfileFileName(const std::string& ProfilePath, const std::string& LocalePath, const std::string& Language);
// The languages that have a profile there (the base names of the regular files "*.lng"),
// sorted without regard to case; none when either path is empty.
std::vector<std::string> ListProfiles(const std::string& ProfilePath, const std::string& LocalePath);
// An existing file whose first bytes are "<?xml" (without regard to case), in whatever encoding
// its byte-order mark or first characters show.
bool IsXmlProfile(const std::string& FileName);

// Loads an XML profile into Parser (from the parser's defaults, not from what the file read
// before left in its prologue fields) and adds its parameters to Parameters. False when the
// file cannot be read.
bool ReadXmlProfile(TAXmlParser& Parser, const std::string& FileName, TStrings& Parameters);
// The form element of an application's form in a loaded profile (names without regard to
// case), or none.
TAXmlNode* FindXmlForm(TAXmlParser& Parser, const std::string& AppName, const std::string& FormName);
// The record of an application's form in a binary profile (names compared exactly, as the
// fields keep them), or none.
const TALanguageRecord* FindProfileRecord(const TABinaryProfile& Profile, const std::string& AppName,
                                          const std::string& FormName);

// Writes the form into an XML profile, keeping the other forms, applications and what else an
// existing XML profile holds (an existing binary profile becomes XML with all its forms);
// AddControls adds the form's components to the form element's children. The parameters
// replace the profile's when there are any. A profile that cannot be read is not overwritten.
// False when nothing was written.
bool WriteXmlProfile(TAXmlParser& Parser, const std::string& FileName, const std::string& Language,
                     const TStrings& Parameters, const std::string& AppName, const TAFormTexts& Form,
                     const std::function<void(TAXmlNodeList& FormNodes)>& AddControls);
// Writes the form with its form data text into a binary profile, keeping the other records of
// an existing binary profile in their order (the form's record goes last); an existing XML
// profile becomes binary with all its forms. A profile that cannot be read (a damaged binary
// one) is not overwritten; an empty file holds nothing. False when nothing was written.
bool WriteBinaryProfile(const std::string& FileName, const std::string& Language, const TStrings& Parameters,
                        const std::string& AppName, const TAFormTexts& Form, const std::string& FormData);

// Convert a profile file in place; false, with the file unchanged, when it cannot be read, is
// damaged, already has the target kind or (to binary) lacks the "language" element.
bool ConvertFileToXml(const std::string& FileName);
bool ConvertFileToBinary(const std::string& FileName);
