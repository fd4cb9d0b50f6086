#pragma once
// The form data text of binary profiles: tab-ended entries N.C."caption"."hint" (controls,
// menu items), N.C."lines" (message tables) and N.C.Data."lines" (items of list and combo
// boxes, column captions of list views), found by their keys; and its conversion to and from
// the controls of an XML form element. Captions and hints are escaped (ConvertCtrls), lines
// lose their tabs and double quotes (RemoveDelimiter).

#include <string>
#include <vector>

#include "xmllang/Axmlparser.h"

// The first (and, when asked, the second) argument of an entry's text after its key; true.
bool StripArguments(const std::string& Text, std::string& First, std::string* Second);
// Escapes tab, carriage return, line feed, backslash and double quote of a caption or hint as
// "\t", "\r", "\n", "\\" and "\q" (writing), or reads them back, one escape at a time.
std::string ConvertCtrls(const std::string& Text, bool Reading);
// Tabs and double quotes become blanks.
std::string RemoveDelimiter(const std::string& Text);

std::string TextsEntry(const std::string& Name, const std::string& ClassName, const std::string& Caption,
                       const std::string& Hint);
// Lines: a message table's lines, or (List) the lines of a list entry.
std::string LinesEntry(const std::string& Name, const std::string& ClassName, const std::string& Lines, bool List);
// Where the arguments of the entry with the key Key (N.C. or N.C.Data.) begin in Data, or npos.
// The key is found after a tab, or at the very start of the text, where the first entry
// stands: never as the end of another component's name.
size_t FindFormDataEntry(const std::string& Data, const std::string& Key);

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

// The control elements of a form data text, added to a new "controls" element of the form.
void AddFormDataControls(TAXmlNodeList& FormNodes, const std::string& Text);
// The form data text of a form element's children, after Initial; the components nested in a
// component's own "controls" follow it.
std::string BuildFormData(const TAXmlNodeList& FormNodes, const std::string& Initial);

// A hint as profiles keep it: split at its first "|" into the tip and the hint text (no "|":
// no tip, the whole hint).
void SplitHint(const std::string& Hint, std::string& Tip, std::string& HintText);
// The hint back from tip and hint text: "tip|text", or the text alone without a tip. A tip
// without text keeps its "|", so that it reads back as the short part of the hint.
std::string JoinHint(const std::string& Tip, const std::string& HintText);

// The first element of the list with that name (without regard to case), or none.
TAXmlNode* FindChildElement(const TAXmlNodeList& List, const std::string& Name);
// The first element of the list with that name (any name when Name is empty) whose "name"
// attribute equals Value, both without regard to case; none when there is none.
TAXmlNode* FindNamedElement(const TAXmlNodeList& List, const std::string& Name, const std::string& Value);
// The text of the element's first "hint" element, when that starts with a text.
std::string HintText(const TAXmlNode& Element);
