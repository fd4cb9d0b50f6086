#include "IniFiles.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "Exceptions.h"
#include "Format.h"
#include "StringList.h"
#include "Streams.h"
#include "Strings.h"

namespace {

using TLines = std::vector<std::string_view>;

constexpr size_t NotFound = static_cast<size_t>(-1);

enum TIniLineKind { lkOther, lkSection, lkKey };

struct TIniLine {
    TIniLineKind kind = lkOther;
    std::string_view name;  // section or key
    std::string_view value; // trimmed and unquoted
};

// Trim without copying: a file is scanned line by line at every read.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

TIniLine ParseLine(std::string_view raw)
{
    const std::string_view text = TrimBlanks(raw);
    TIniLine line;
    if (text.empty() || text[0] == ';')
        return line;
    if (text[0] == '[') {
        // The name runs to the "]", or to the end of a line that has none.
        line.kind = lkSection;
        line.name = TrimBlanks(text.substr(1, text.find(']') - 1));
        return line;
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0)
        return line;
    line.kind = lkKey;
    line.name = TrimBlanks(text.substr(0, equals));
    line.value = TrimBlanks(text.substr(equals + 1));
    const size_t n = line.value.size();
    if (n >= 2 && (line.value[0] == '"' || line.value[0] == '\'') && line.value[n - 1] == line.value[0])
        line.value = line.value.substr(1, n - 2);
    return line;
}

bool IsNamed(const TIniLine& line, TIniLineKind kind, const std::string& name)
{
    return line.kind == kind && SameText(std::string(line.name), name);
}

// A profile file read whole and cut into lines; a file that cannot be read has none. The
// lines look into the text, so the object stays where it was made.
class TIniText {
public:
    explicit TIniText(const std::string& fileName)
    {
        try {
            TMemoryStream stream;
            stream.LoadFromFile(fileName);
            text_.assign(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
        } catch (const EStreamError&) {
        }
        lines = SplitLines(text_);
    }
    TIniText(const TIniText&) = delete;
    TIniText& operator=(const TIniText&) = delete;

    // Edits replace, insert or erase views; a new line's text must outlive the store.
    TLines lines;

private:
    std::string text_;
};

// The upper-case form of a name, as SameText compares names.
std::string Folded(std::string_view name) { return UpperCase(std::string(name)); }

std::string ValueKey(std::string_view section, std::string_view ident) { return Folded(section) + '\n' + Folded(ident); }

} // namespace

// A profile file read whole, cut into lines, parsed, and indexed by the first header of each
// section and the first line of each key under it (the lines that count).
struct TIniContent {
    explicit TIniContent(const std::string& fileName) : ini(fileName)
    {
        parsed.reserve(ini.lines.size());
        std::string section;
        bool counts = false; // the line is under the first header of its section
        for (size_t i = 0; i < ini.lines.size(); ++i) {
            const TIniLine& line = parsed.emplace_back(ParseLine(ini.lines[i]));
            if (line.kind == lkSection) {
                section = Folded(line.name);
                counts = sections.emplace(section, i).second;
            } else if (line.kind == lkKey && counts) {
                values.emplace(section + '\n' + Folded(line.name), i);
            }
        }
    }

    // The line of the key, or null.
    const TIniLine* Find(const std::string& section, const std::string& ident) const
    {
        const auto found = values.find(ValueKey(section, ident));
        return found == values.end() ? nullptr : &parsed[found->second];
    }

    // Calls Visit(line) for each key under the first header of Section, once per name.
    template <typename Visit>
    void ForEachKey(const std::string& section, Visit visit) const
    {
        const auto header = sections.find(Folded(section));
        if (header == sections.end())
            return;
        for (size_t i = header->second + 1; i < parsed.size() && parsed[i].kind != lkSection; ++i)
            if (parsed[i].kind == lkKey && values.at(ValueKey(section, parsed[i].name)) == i)
                visit(parsed[i]);
    }

    const TIniText ini;
    std::vector<TIniLine> parsed;
    std::unordered_map<std::string, size_t> sections;
    std::unordered_map<std::string, size_t> values; // section, "\n" and key
};

namespace {

void Store(const std::string& fileName, const TLines& lines)
{
    std::string text;
    for (const std::string_view line : lines) {
        text += line;
        text += "\r\n";
    }
    try {
        TFileStream file(fileName, fmCreate);
        file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    } catch (const EStreamError&) {
        throw EIniFileException(Format("Unable to write to %s", {fileName}));
    }
}

// The first header of the section, or NotFound.
size_t FindSection(const TLines& lines, const std::string& section)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (IsNamed(ParseLine(lines[i]), lkSection, section))
            return i;
    return NotFound;
}

// The line after the last one of the section whose header is at Header.
size_t SectionEnd(const TLines& lines, size_t header)
{
    size_t i = header + 1;
    while (i < lines.size() && ParseLine(lines[i]).kind != lkSection)
        ++i;
    return i;
}

// The first line of the key in the section whose header is at Header, or NotFound.
size_t FindKey(const TLines& lines, size_t header, const std::string& ident)
{
    const size_t end = SectionEnd(lines, header);
    for (size_t i = header + 1; i < end; ++i)
        if (IsNamed(ParseLine(lines[i]), lkKey, ident))
            return i;
    return NotFound;
}

// Whether the line written for Section / Ident = Value reads back as the same.
bool CanBeStored(const std::string& section, const std::string& ident, const std::string& value)
{
    const std::string_view key = TrimBlanks(ident);
    return (section + ident + value).find_first_of("\r\n") == std::string::npos &&
           section.find(']') == std::string::npos && !key.empty() && key[0] != '[' && key[0] != ';' &&
           key.find('=') == std::string_view::npos;
}

} // namespace

TIniFile::TIniFile(std::string FileName) : fileName_(std::move(FileName)) {}

TIniFile::~TIniFile() = default;

// The identity is taken before the file is read: a change while it is read shows at the next read.
std::shared_ptr<const TIniContent> TIniFile::Content() const
{
    const TFileIdentity identity = FileIdentityOf(fileName_);
    if (!content_ || !(identity == identity_)) {
        content_ = std::make_shared<const TIniContent>(fileName_);
        identity_ = identity;
    }
    return content_;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const
{
    const TIniLine* line = Content()->Find(Section, Ident);
    return line ? std::string(line->value) : Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value)
{
    content_.reset(); // the write reads the file again
    if (!CanBeStored(Section, Ident, Value))
        throw EIniFileException(Format("Unable to write to %s", {fileName_}));
    TIniText ini(fileName_);
    TLines& lines = ini.lines;
    const std::string header = "[" + Section + "]";
    std::string line = Ident + "=" + Value;
    const size_t at = FindSection(lines, Section);
    if (at == NotFound) {
        lines.push_back(header);
        lines.push_back(line);
    } else if (const size_t key = FindKey(lines, at, Ident); key != NotFound) {
        // The key keeps the spelling it has in the file.
        line = std::string(ParseLine(lines[key]).name) + "=" + Value;
        lines[key] = line;
    } else {
        size_t after = at;
        const size_t end = SectionEnd(lines, at);
        for (size_t i = at + 1; i < end; ++i)
            if (ParseLine(lines[i]).kind == lkKey)
                after = i;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1), line);
    }
    Store(fileName_, lines);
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
    Content()->ForEachKey(Section, [&](const TIniLine& line) { Strings.Add(std::string(line.name)); });
}

void TIniFile::ReadSections(TStrings& Strings) const
{
    Strings.Clear();
    const auto content = Content();
    for (size_t i = 0; i < content->parsed.size(); ++i) {
        const TIniLine& line = content->parsed[i];
        if (line.kind == lkSection && content->sections.at(Folded(line.name)) == i)
            Strings.Add(std::string(line.name));
    }
}

void TIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings) const
{
    Strings.Clear();
    Content()->ForEachKey(Section, [&](const TIniLine& line) {
        Strings.Add(std::string(line.name) + "=" + std::string(line.value));
    });
}

bool TIniFile::SectionExists(const std::string& Section) const
{
    bool found = false;
    Content()->ForEachKey(Section, [&](const TIniLine&) { found = true; });
    return found;
}

bool TIniFile::ValueExists(const std::string& Section, const std::string& Ident) const
{
    return Content()->Find(Section, Ident) != nullptr;
}

void TIniFile::EraseSection(const std::string& Section)
{
    content_.reset(); // the write reads the file again
    TIniText ini(fileName_);
    TLines& lines = ini.lines;
    bool erased = false;
    for (size_t header; (header = FindSection(lines, Section)) != NotFound; erased = true)
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header),
                    lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(lines, header)));
    if (erased)
        Store(fileName_, lines);
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Ident)
{
    content_.reset(); // the write reads the file again
    TIniText ini(fileName_);
    TLines& lines = ini.lines;
    const size_t header = FindSection(lines, Section);
    if (header == NotFound)
        return;
    bool deleted = false;
    for (size_t key; (key = FindKey(lines, header, Ident)) != NotFound; deleted = true)
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(key));
    if (deleted)
        Store(fileName_, lines);
}
