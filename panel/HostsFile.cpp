/*
 * Maps host protocol codes to hosts.dat sections and list names, and converts between file lines
 * and THostEntry. Reading uses HostsFileToRead to pick a file, then ReadHostSection for each code,
 * splitting values with SplitHostValue. Writing uses HostsFileText, which drops invalid entries
 * and joins values with HostValue, then SaveHostsFile, which passes the text to
 * ReplaceFileKeepingBackup.
 */
#include "HostsFile.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "os/WholeFile.h"
#include "rtl/Exceptions.h"
#include "rtl/Format.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "rtl/TextEncoding.h"

namespace {

// Indexed by host protocol code in the order of the file's code table. Reordering the array would
// move servers to other protocols.
constexpr const char* Sections[HostProtocolCount] = {"SNTP", "TimeTCP", "TimeUDP", "DaytimeTCP", "DaytimeUDP", "NIST"};
constexpr const char* ProtocolNames[HostProtocolCount] = {"SNTP",        "Time TCP",    "Time UDP",
                                                          "Daytime TCP", "Daytime UDP", "NIST"};

bool ValidCode(int Code) { return Code >= 0 && Code < HostProtocolCount; }

bool IsFile(const std::string& Path)
{
    std::error_code error;
    // The error_code overload does not throw, so a path that cannot be examined counts as no file.
    return std::filesystem::is_regular_file(Path, error);
}

} // namespace

const char* HostSection(int Code) { return ValidCode(Code) ? Sections[Code] : ""; }

const char* HostProtocolName(int Code) { return ValidCode(Code) ? ProtocolNames[Code] : ""; }

const char* const HostProtocolTitles[HostProtocolCount] = {
    "Simple Network Time Protocol (RFC2030)", "Time Protocol TCP (RFC868)",    "Time Protocol UDP (RFC868)",
    "Daytime Protocol TCP (RFC867)",          "Daytime Protocol UDP (RFC867)",
    "National Institute of Standards and Technology (NIST)"};

void SplitHostValue(const std::string& Value, THostEntry& Entry)
{
    Entry.Description = Value;
    Entry.Country.clear();
    Entry.State.clear();
    const size_t last = Value.rfind(';');
    if (last == std::string::npos)
        return;
    // With the last ";" at position 0 there is nothing before it to search. For "Main;US;CA", last
    // = 7 and before = 4, giving "Main", "US", "CA". For "a;b;c;d", the description is "a;b".
    const size_t before = last == 0 ? std::string::npos : Value.rfind(';', last - 1);
    if (before == std::string::npos) {
        Entry.Description = Value.substr(0, last);
        Entry.Country = Value.substr(last + 1);
        return;
    }
    Entry.Description = Value.substr(0, before);
    Entry.Country = Value.substr(before + 1, last - before - 1);
    Entry.State = Value.substr(last + 1);
}

std::string HostValue(const THostEntry& Entry)
{
    // Both ";" are always written, even when country and state are empty: "Main;;".
    std::string value = Entry.Description + ";" + Entry.Country + ";" + Entry.State;
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    // The value holds at least ";;", so front() has a character to return. Description "\"a" with
    // state "b\"" gives "\"a;;b\"", which is written as "\"\"a;;b\"\"".
    const char first = value.front();
    if ((first == '"' || first == '\'') && value.size() >= 2 && value.back() == first)
        value = first + value + first;
    return value;
}

bool IsValidHostName(const std::string& Name)
{
    // Name == Trim(Name) rejects blanks at either end, so " ntp" fails.
    return !Name.empty() && Name == Trim(Name) && Name[0] != '[' && Name[0] != ';' &&
           Name.find_first_of("=\r\n") == std::string::npos;
}

std::string HostsBackupPath(const std::string& HostsPath)
{
    // replace_extension swaps the extension or adds one: hosts.dat becomes hosts.bak, and a name
    // without an extension gains ".bak".
    return std::filesystem::path(HostsPath).replace_extension(".bak").string();
}

std::string HostsFileToRead(const std::string& HostsPath)
{
    if (IsFile(HostsPath))
        return HostsPath;
    const std::string backup = HostsBackupPath(HostsPath);
    // Returns "" when neither file exists, which leaves the caller nothing to open.
    return IsFile(backup) ? backup : "";
}

std::vector<THostEntry> ReadHostSection(const TIniFile& File, int Code)
{
    // One reading of the section: its lines as key=value (a key holds no "=").
    TStringList lines;
    File.ReadSectionValues(HostSection(Code), lines);
    std::vector<THostEntry> entries;
    for (int i = 0; i < lines.Count(); ++i) {
        // Files of the Windows versions are in Windows-1252; the lists and the file written back
        // hold UTF-8.
        const std::string line = Utf8OrWindows1252ToUtf8(lines.Strings(i));
        const size_t equals = line.find('=');
        THostEntry entry;
        entry.Name = line.substr(0, equals);
        entry.Code = Code;
        SplitHostValue(line.substr(equals + 1), entry);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string HostsFileText(const std::vector<THostEntry>& Entries)
{
    struct TSection {
        int Code;
        std::vector<std::pair<std::string, std::string>> Lines;
        std::unordered_map<std::string, size_t> LineOfKey; // by the key in upper case
    };
    std::vector<TSection> sections;
    for (const THostEntry& entry : Entries) {
        if (!ValidCode(entry.Code) || !IsValidHostName(entry.Name))
            continue;
        auto section = std::find_if(sections.begin(), sections.end(),
                                    [&](const TSection& s) { return s.Code == entry.Code; });
        if (section == sections.end())
            section = sections.insert(sections.end(), TSection{entry.Code, {}, {}});
        // Keys compare in upper case. "Time.A" followed by "TIME.A" leaves one line, with the
        // first entry's spelling and position and the second entry's value.
        const auto [line, added] = section->LineOfKey.try_emplace(UpperCase(entry.Name), section->Lines.size());
        if (added)
            section->Lines.emplace_back(entry.Name, HostValue(entry));
        else
            section->Lines[line->second].second = HostValue(entry);
    }
    std::string text;
    for (const TSection& section : sections) {
        // Sections are written in the order their first entries appear, not in code order.
        text += std::string("[") + Sections[section.Code] + "]\r\n";
        for (const auto& [name, value] : section.Lines)
            text += name + "=" + value + "\r\n";
    }
    return text;
}

void SaveHostsFile(const std::string& HostsPath, const std::vector<THostEntry>& Entries)
{
    std::string why;
    // HostsFileText runs before the replacement, so the whole text is built before any file is
    // touched.
    if (!ReplaceFileKeepingBackup(HostsPath, HostsBackupPath(HostsPath), HostsFileText(Entries), why))
        throw EIniFileException(Format("Unable to write to %s (%s)", {HostsPath, why}));
}
