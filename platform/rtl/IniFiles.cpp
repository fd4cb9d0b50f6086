#include "IniFiles.h"

#include "Exceptions.h"
#include "Format.h"
#include "StringList.h"
#include "Strings.h"

namespace {

enum TIniLineKind { lkOther, lkSection, lkKey };

struct TIniLine {
    TIniLineKind kind = lkOther;
    std::string name;  // section or key
    std::string value; // trimmed and unquoted
};

TIniLine ParseLine(const std::string& raw)
{
    const std::string text = Trim(raw);
    TIniLine line;
    if (text.empty() || text[0] == ';')
        return line;
    if (text[0] == '[') {
        // The name runs to the "]", or to the end of a line that has none.
        line.kind = lkSection;
        line.name = Trim(text.substr(1, text.find(']') - 1));
        return line;
    }
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return line;
    line.kind = lkKey;
    line.name = TrimRight(text.substr(0, equals));
    line.value = TrimLeft(text.substr(equals + 1));
    const size_t n = line.value.size();
    if (n >= 2 && (line.value[0] == '"' || line.value[0] == '\'') && line.value[n - 1] == line.value[0])
        line.value = line.value.substr(1, n - 2);
    return line;
}

// The file's lines; a file that cannot be read has none.
void LoadLines(const std::string& fileName, TStringList& lines)
{
    try {
        lines.LoadFromFile(fileName);
    } catch (const EStreamError&) {
        lines.Clear();
    }
}

void StoreLines(const std::string& fileName, const TStringList& lines)
{
    try {
        lines.SaveToFile(fileName);
    } catch (const EStreamError&) {
        throw EIniFileException(Format("Unable to write to %s", {fileName}));
    }
}

bool IsSection(const TStrings& lines, int index, const std::string& section)
{
    const TIniLine line = ParseLine(lines.Strings(index));
    return line.kind == lkSection && SameText(line.name, section);
}

// The line of the first header of the section, or -1.
int FindSection(const TStrings& lines, const std::string& section)
{
    for (int i = 0; i < lines.Count(); ++i)
        if (IsSection(lines, i, section))
            return i;
    return -1;
}

// The line after the last one of the section whose header is at Header.
int SectionEnd(const TStrings& lines, int header)
{
    int i = header + 1;
    while (i < lines.Count() && ParseLine(lines.Strings(i)).kind != lkSection)
        ++i;
    return i;
}

// The line of the first key of that name in the section whose header is at Header, or -1.
int FindKey(const TStrings& lines, int header, const std::string& ident)
{
    const int end = SectionEnd(lines, header);
    for (int i = header + 1; i < end; ++i) {
        const TIniLine line = ParseLine(lines.Strings(i));
        if (line.kind == lkKey && SameText(line.name, ident))
            return i;
    }
    return -1;
}

// The line of the key in the first header of the section, or -1.
int FindValue(const TStrings& lines, const std::string& section, const std::string& ident)
{
    const int header = FindSection(lines, section);
    return header < 0 ? -1 : FindKey(lines, header, ident);
}

// Calls Visit(line) for each key of the first header of Section, once per name.
template <typename Visit>
void ForEachKey(const std::string& fileName, const std::string& section, Visit visit)
{
    TStringList lines;
    LoadLines(fileName, lines);
    const int header = FindSection(lines, section);
    if (header < 0)
        return;
    const int end = SectionEnd(lines, header);
    for (int i = header + 1; i < end; ++i) {
        const TIniLine line = ParseLine(lines.Strings(i));
        if (line.kind == lkKey && FindKey(lines, header, line.name) == i)
            visit(line);
    }
}

// Whether the line written for Section / Ident = Value reads back as the same.
bool CanBeStored(const std::string& section, const std::string& ident, const std::string& value)
{
    const std::string key = Trim(ident);
    return (section + ident + value).find_first_of("\r\n") == std::string::npos &&
           section.find(']') == std::string::npos && !key.empty() && key[0] != '[' && key[0] != ';' &&
           key.find('=') == std::string::npos;
}

} // namespace

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const
{
    TStringList lines;
    LoadLines(fileName_, lines);
    const int key = FindValue(lines, Section, Ident);
    return key < 0 ? Default : ParseLine(lines.Strings(key)).value;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    if (!CanBeStored(Section, Ident, Value))
        throw EIniFileException(Format("Unable to write to %s", {fileName_}));
    TStringList lines;
    LoadLines(fileName_, lines);
    const int header = FindSection(lines, Section);
    if (header < 0) {
        lines.Add("[" + Section + "]");
        lines.Add(Ident + "=" + Value);
    } else if (const int key = FindKey(lines, header, Ident); key >= 0)
        lines.SetStrings(key, ParseLine(lines.Strings(key)).name + "=" + Value);
    else {
        int after = header;
        const int end = SectionEnd(lines, header);
        for (int i = header + 1; i < end; ++i)
            if (ParseLine(lines.Strings(i)).kind == lkKey)
                after = i;
        lines.Insert(after + 1, Ident + "=" + Value);
    }
    StoreLines(fileName_, lines);
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const
{
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value)
{
    WriteString(Section, Ident, IntToStr(Value));
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? "1" : "0");
}

void TIniFile::ReadSection(const std::string& Section, TStrings& Strings) const
{
    Strings.Clear();
    ForEachKey(fileName_, Section, [&](const TIniLine& line) { Strings.Add(line.name); });
}

void TIniFile::ReadSections(TStrings& Strings) const
{
    Strings.Clear();
    TStringList lines;
    LoadLines(fileName_, lines);
    for (int i = 0; i < lines.Count(); ++i) {
        const TIniLine line = ParseLine(lines.Strings(i));
        if (line.kind == lkSection && FindSection(lines, line.name) == i)
            Strings.Add(line.name);
    }
}

void TIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings) const
{
    Strings.Clear();
    ForEachKey(fileName_, Section, [&](const TIniLine& line) { Strings.Add(line.name + "=" + line.value); });
}

bool TIniFile::SectionExists(const std::string& Section) const
{
    bool found = false;
    ForEachKey(fileName_, Section, [&](const TIniLine&) { found = true; });
    return found;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) const
{
    TStringList lines;
    LoadLines(fileName_, lines);
    return FindValue(lines, Section, Ident) >= 0;
}

void TIniFile::EraseSection(const std::string& Section)
{
    TStringList lines;
    LoadLines(fileName_, lines);
    bool erased = false;
    for (int header; (header = FindSection(lines, Section)) >= 0; erased = true) {
        const int count = SectionEnd(lines, header) - header;
        for (int i = 0; i < count; ++i)
            lines.Delete(header);
    }
    if (erased)
        StoreLines(fileName_, lines);
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident)
{
    TStringList lines;
    LoadLines(fileName_, lines);
    const int header = FindSection(lines, Section);
    if (header < 0)
        return;
    bool deleted = false;
    for (int key; (key = FindKey(lines, header, Ident)) >= 0; deleted = true)
        lines.Delete(key);
    if (deleted)
        StoreLines(fileName_, lines);
}
