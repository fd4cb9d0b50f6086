#pragma once
// The language component's work on profile files: where a language's profile lives, reading its
// parameters and the texts of one form, writing a form into it (XML or binary), converting
// profiles between the two kinds, and the form data text of the binary kind.
//
// The form is a plain record of its texts here (TAFormTexts) with its components' texts in
// FormData; profile names never leave the profile folder, and every write replaces the file
// whole through a new file in the same folder.

#include <string>
#include <string_view>
#include <vector>

#include "rtl/Component.h"
#include "rtl/StringList.h"
#include "xmllang/Axmlparser.h"

// The texts of the form a profile is read into or written from.
struct TAFormTexts {
    std::string Name;
    std::string ClassName;
    std::string Caption;
    std::string Hint;
};

class TALanguage : public TComponent {
public:
    explicit TALanguage(TComponent* Owner);

    std::string ProfilePath; // folder of the profile folders
    std::string LocalePath;  // the folder below ProfilePath that holds the ".lng" files
    std::string Language;    // base name of the current profile
    std::string AppName;     // selects the application in a profile
    bool XmlMode = false;    // Save writes XML, else binary
    // The form data text of the form being applied or collected.
    std::string FormData;
    TAFormTexts Form;
    TStringList Parameters; // name=value lines of the current profile
    TAXmlParser* Parser;    // owned; reads and writes XML profiles

    // The profile file of a language; "" when the name is empty, "." or "..", or holds "/" or "\".
    std::string ProfileFileName(const std::string& LanguageName) const;
    // An existing file whose first bytes are "<?xml" (without regard to case).
    static bool IsXmlProfile(const std::string& FileName);

    // Reads the parameters of Language's profile and, when applying, the texts of Form (found by
    // AppName and Form.Name) into Form and FormData. False when the profile could not be read or
    // (applying) holds no record of the form.
    bool Load(bool Apply);
    // Writes Form and FormData into Language's profile (XML when XmlMode is set, else binary),
    // keeping the other forms of an existing profile of the same kind. False when nothing was
    // written.
    bool Save();

    // Convert a profile in place (by language, or by file); false when the file cannot be read,
    // already has the target kind or cannot be converted. They leave Parameters and Parser alone.
    bool ConvertToXml(const std::string& LanguageName);
    bool ConvertToBinary(const std::string& LanguageName);
    static bool ConvertFileToXml(const std::string& FileName);
    static bool ConvertFileToBinary(const std::string& FileName);

    // The form data text of a form element's children, after Initial.
    static std::string BuildFormData(const TAXmlNodeList& FormNodes, const std::string& Initial);
    // The first (and, when asked, the second) argument of an entry's text after its key; true.
    static bool StripArguments(const std::string& Text, std::string& First, std::string* Second);
    // Escapes tab, carriage return, line feed, backslash and double quote of a caption or hint as
    // "\t", "\r", "\n", "\\" and "\q" (writing), or reads them back, one escape at a time.
    static std::string ConvertCtrls(const std::string& Text, bool Reading);
    // Tabs and double quotes become blanks.
    static std::string RemoveDelimiter(const std::string& Text);
};

// One entry of a form data text, as the converters read it.
struct TAFormDataEntry {
    std::string Name;
    std::string ClassName;
    bool List = false;         // the "Data." entry of a list box, combo box or list view
    bool HasArguments = false; // false when a tab ends the class name
    std::string First;         // caption, message lines or list lines (escapes not read)
    std::string Second;        // hint (escapes not read)
};

std::vector<TAFormDataEntry> ReadFormData(const std::string& Text);
std::string TextsEntry(const std::string& Name, const std::string& ClassName, const std::string& Caption,
                       const std::string& Hint);
std::string LinesEntry(const std::string& Name, const std::string& ClassName, const std::string& Lines, bool List);
// The control elements of a form data text, added to a new "controls" element of the form.
void AddFormDataControls(TAXmlNodeList& FormNodes, const std::string& Text);

// The first element of the list with that name (without regard to case), or none.
TAXmlNode* FindChildElement(const TAXmlNodeList& List, const std::string& Name);
// The first element of the list with that name (any name when Name is empty) whose "name"
// attribute equals Value, both without regard to case; none when there is none.
TAXmlNode* FindNamedElement(const TAXmlNodeList& List, const std::string& Name, const std::string& Value);
// The text of the element's first "hint" element, when that starts with a text.
std::string HintText(const TAXmlNode& Element);
