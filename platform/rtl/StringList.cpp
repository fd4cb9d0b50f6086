/*
 * TStrings holds the shared string-list rules, written only against its virtual accessors;
 * TStringList keeps its lines in a vector and overrides those accessors. Text comes in through
 * SplitLines and SetText and goes out through Text with CR LF after each line. Streams and files
 * go through those two. Name=value lookups and IndexOf compare with the virtual CompareStrings, so
 * a TStringList's case setting reaches them. A sorted TStringList keeps its items in
 * CompareStrings order by inserting at Find's position and refusing SetStrings and InsertObject.
 */
#include "StringList.h"

#include <algorithm>

#include "Exceptions.h"
#include "Format.h"
#include "Streams.h"
#include "Strings.h"

std::vector<std::string_view> SplitLines(std::string_view Text)
{
    // The next CR and LF are searched separately (find is fast, find_first_of is not) and
    // only when the scan has passed them.
    std::vector<std::string_view> lines;
    // cr and lf hold the next CR and LF at or after at, or npos; for example, "a\r\nb\rc" gives
    // "a", "b" and "c".
    size_t at = 0, cr = Text.find('\r'), lf = Text.find('\n');
    // Stopping at the end means a final line end adds no empty line, and empty text gives no lines
    // at all.
    while (at < Text.size()) {
        if (cr < at)
            cr = Text.find('\r', at);
        if (lf < at)
            lf = Text.find('\n', at);
        const size_t end = std::min({cr, lf, Text.size()});
        lines.push_back(Text.substr(at, end - at));
        at = end;
        // A CR followed by an LF ends one line, but an LF followed by a CR ends two: "a\n\rb"
        // gives "a", "" and "b".
        if (at < Text.size() && Text[at] == '\r')
            ++at;
        if (at < Text.size() && Text[at] == '\n')
            ++at;
    }
    return lines;
}

int TStrings::AddObject(const std::string& S, TObject* Object)
{
    const int index = Count();
    // Appends through InsertObject at Count, which InsertObject accepts as the append position.
    InsertObject(index, S, Object);
    return index;
}

void TStrings::Exchange(int Index1, int Index2)
{
    // The first line is copied out before it is overwritten; on a sorted TStringList the first
    // SetStrings throws before anything has changed.
    const std::string text1 = Strings(Index1);
    TObject* object1 = Objects(Index1);
    SetStrings(Index1, Strings(Index2));
    SetObjects(Index1, Objects(Index2));
    SetStrings(Index2, text1);
    SetObjects(Index2, object1);
}

void TStrings::Assign(const TStrings& Source)
{
    // Without this check, Clear would empty Source before it was copied.
    if (&Source == this)
        return;
    Clear();
    for (int i = 0; i < Source.Count(); ++i)
        AddObject(Source.Strings(i), Source.Objects(i));
}

int TStrings::IndexOf(const std::string& S) const
{
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Strings(i), S) == 0)
            return i;
    return -1;
}

std::string TStrings::Names(int Index) const
{
    const std::string line = Strings(Index);
    // Only the first "=" splits the line: "a=b=c" has the name "a" and the value "b=c".
    const size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(0, equals);
}

std::string TStrings::ValueFromIndex(int Index) const
{
    const std::string line = Strings(Index);
    const size_t equals = line.find('=');
    return equals == std::string::npos ? std::string() : line.substr(equals + 1);
}

int TStrings::IndexOfName(const std::string& Name) const
{
    for (int i = 0; i < Count(); ++i) {
        const std::string line = Strings(i);
        const size_t equals = line.find('=');
        if (equals != std::string::npos && CompareStrings(line.substr(0, equals), Name) == 0)
            return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& Name) const
{
    const int index = IndexOfName(Name);
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStrings::SetValues(const std::string& Name, const std::string& Value)
{
    const int index = IndexOfName(Name);
    if (Value.empty()) {
        if (index >= 0)
            Delete(index);
    } else if (index < 0)
        Add(Name + "=" + Value);
    else
        SetStrings(index, Name + "=" + Value);
}

std::string TStrings::Text() const
{
    std::string text;
    for (int i = 0; i < Count(); ++i)
        text += Strings(i) + "\r\n";
    return text;
}

void TStrings::SetText(const std::string& Value)
{
    Clear();
    for (const std::string_view line : SplitLines(Value))
        Add(std::string(line));
}

void TStrings::LoadFromStream(TStream& Stream)
{
    constexpr size_t chunk = 65536;
    std::string text;
    // n starts at 1 only to enter the loop. Reading 64 KiB chunks until Read returns 0 needs no
    // size, so the load works from any position.
    for (int64_t n = 1; n > 0;) {
        const size_t had = text.size();
        text.resize(had + chunk);
        n = Stream.Read(text.data() + had, chunk);
        text.resize(had + static_cast<size_t>(std::max<int64_t>(n, 0)));
    }
    SetText(text);
}

void TStrings::SaveToStream(TStream& Stream) const
{
    const std::string text = Text();
    Stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::LoadFromFile(const std::string& FileName)
{
    TFileStream file(FileName, fmOpenRead);
    LoadFromStream(file);
}

void TStrings::SaveToFile(const std::string& FileName) const
{
    TFileStream file(FileName, fmCreate);
    SaveToStream(file);
}

int TStrings::CompareStrings(const std::string& A, const std::string& B) const { return CompareText(A, B); }

void TStrings::CheckIndex(int Index, int Limit) const
{
    // Limit is Count for access, and Count + 1 where an insert may append.
    if (Index < 0 || Index >= Limit)
        throw EStringListError(Format("List index out of bounds (%d)", {Index}));
}

std::string TStringList::Strings(int Index) const
{
    CheckIndex(Index, Count());
    return items_[static_cast<size_t>(Index)].text;
}

void TStringList::SetStrings(int Index, const std::string& S)
{
    CheckNotSorted();
    CheckIndex(Index, Count());
    items_[static_cast<size_t>(Index)].text = S;
}

TObject* TStringList::Objects(int Index) const
{
    CheckIndex(Index, Count());
    return items_[static_cast<size_t>(Index)].object;
}

void TStringList::SetObjects(int Index, TObject* Object)
{
    // Objects play no part in the order, so they may be set on a sorted list.
    CheckIndex(Index, Count());
    items_[static_cast<size_t>(Index)].object = Object;
}

void TStringList::InsertObject(int Index, const std::string& S, TObject* Object)
{
    CheckNotSorted();
    CheckIndex(Index, Count() + 1);
    items_.insert(items_.begin() + Index, Item{S, Object});
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index, Count());
    items_.erase(items_.begin() + Index);
}

int TStringList::AddObject(const std::string& S, TObject* Object)
{
    if (!sorted_)
        return TStrings::AddObject(S, Object);
    int index;
    // Find gives the first equal line or the insertion point, so dupAccept puts the new line
    // before its equals.
    if (Find(S, index)) {
        if (duplicates_ == dupIgnore)
            return index;
        if (duplicates_ == dupError)
            throw EStringListError("String list does not allow duplicates");
    }
    items_.insert(items_.begin() + index, Item{S, Object});
    return index;
}

int TStringList::IndexOf(const std::string& S) const
{
    if (!sorted_)
        return TStrings::IndexOf(S);
    int index;
    return Find(S, index) ? index : -1;
}

void TStringList::SetSorted(bool Value)
{
    // Sorts before setting the flag; switching sorting off keeps the current order.
    if (Value && !sorted_)
        Sort();
    sorted_ = Value;
}

void TStringList::SetCaseSensitive(bool Value)
{
    caseSensitive_ = Value;
    // The order depends on the comparison, so changing it re-sorts a sorted list.
    if (sorted_)
        Sort();
}

bool TStringList::Find(const std::string& S, int& Index) const
{
    // lower_bound needs the items in CompareStrings order, which a sorted list keeps.
    const auto at = std::lower_bound(items_.begin(), items_.end(), S,
                                     [this](const Item& item, const std::string& s) {
                                         return CompareStrings(item.text, s) < 0;
                                     });
    Index = static_cast<int>(at - items_.begin());
    return at != items_.end() && CompareStrings(at->text, S) == 0;
}

void TStringList::Sort()
{
    // The sort is stable, so equal lines keep their relative order; Sort does not set sorted_.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

int TStringList::CompareStrings(const std::string& A, const std::string& B) const
{
    return caseSensitive_ ? CompareStr(A, B) : CompareText(A, B);
}

void TStringList::CheckNotSorted() const
{
    if (sorted_)
        throw EStringListError("Operation not allowed on sorted list");
}
