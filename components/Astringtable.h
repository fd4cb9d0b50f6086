#pragma once
// The message table of a form: lines "KEY=text", sorted by the whole line without regard to
// case, duplicate lines dropped. Callers look a message up with Data().Values(key): the text
// of the first line whose key matches without regard to case, empty when there is none.

#include "rtl/Component.h"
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
