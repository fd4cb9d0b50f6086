#pragma once
// The message table of a form: lines "KEY=text", sorted by the whole line without regard to
// case, duplicate lines dropped. Callers look a message up with Data().Values(key): the text
// of the first line whose key matches without regard to case, empty when there is none.

#include <functional>
#include <string>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Format.h"
#include "rtl/StringList.h"

class TAStringTable : public TComponent {
public:
    explicit TAStringTable(TComponent* Owner);

    TStringList& Data() { return data_; }
    const TStringList& Data() const { return data_; }
    // Copies the lines of Value into the table's own list.
    void SetStrings(const TStrings& Value) { data_.Assign(Value); }

private:
    TStringList data_;
};

// A program's own look-up of a message in Table, whose lines start as BuiltIn, the program's
// "KEY=text" lines in English, and may come from a language file. A key the table lacks shows its
// text among BuiltIn (a language file older than the program shows the English text), or "". It
// is reported (ReportMissingMessage) unless there is no table (a form used without the program's
// main form) and BuiltIn has it.
std::string LookUpMessage(const TAStringTable* Table, const std::vector<std::string>& BuiltIn, const std::string& Key);

// Text (from a message table, so perhaps from a language file) formatted with Args. A text whose
// directives do not fit the arguments ("%n", a "%s" too many) shows as it stands.
std::string FormatMessage(const std::string& Text, std::initializer_list<TVarRec> Args);

// What happens to a key that a look-up did not find. By default each key is written once to
// standard error ("<program>: no message text for KEY"); a test puts a handler in its place that
// fails the test. Returns the handler replaced (null: the default).
using TMissingMessageHandler = std::function<void(const std::string& Key)>;
TMissingMessageHandler SetMissingMessageHandler(TMissingMessageHandler Handler);
void ReportMissingMessage(const std::string& Key);
