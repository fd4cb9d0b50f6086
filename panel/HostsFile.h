#pragma once
// hosts.dat, the known time servers, and its backup hosts.bak beside it. An INI file with one
// section per host protocol code:
//
//   [SNTP] 0   [TimeTCP] 1   [TimeUDP] 2   [DaytimeTCP] 3   [DaytimeUDP] 4   [NIST] 5
//
// and a line per server: host name = description;country;state. Section and key names match
// without regard to case and a key stands once per section (rtl/IniFiles.h); the same host may
// stand in several sections.

#include <string>
#include <vector>

class TIniFile;

constexpr int HostProtocolCount = 6;

struct THostEntry {
    std::string Name;
    std::string Description;
    int Code = 0; // the host protocol code
    std::string Country;
    std::string State;
    bool operator==(const THostEntry&) const = default;
};

// The section of a host protocol code and the name the lists show for it; "" outside 0..5.
const char* HostSection(int Code);
const char* HostProtocolName(int Code);
// The protocols as the host editor's and the wizard's protocol lists offer them, by code.
extern const char* const HostProtocolTitles[HostProtocolCount];

// A value is split from the right: the text after the last ";" is the state, the text between
// the last two the country, the rest (which may hold ";") the description. One ";" gives
// description and country, none the description alone.
void SplitHostValue(const std::string& Value, THostEntry& Entry);
// description;country;state, always with both ";", as it reads back: line breaks become blanks,
// and a value that the INI rules would unquote is quoted once more.
std::string HostValue(const THostEntry& Entry);

// Whether Name can stand as a key of the file and mean the same when read back: not empty, no
// blanks (or control characters) at its ends, no "=" and no line break, not beginning with "["
// or ";".
bool IsValidHostName(const std::string& Name);

// hosts.bak beside HostsPath (its extension replaced by ".bak").
std::string HostsBackupPath(const std::string& HostsPath);
// The file an opening reads: HostsPath when it exists, else its backup when that exists, else "".
std::string HostsFileToRead(const std::string& HostsPath);

// The servers of one section, in file order, as UTF-8: a byte that is no part of UTF-8 is read as
// its Windows-1252 character (files of the Windows versions).
std::vector<THostEntry> ReadHostSection(const TIniFile& File, int Code);

// The file as it is written: every entry, in the given order, in the section of its code (a
// section first where its first entry stands, without a blank line between sections, lines
// ended by CR LF). Entries with a code outside 0..5 or a name that fails IsValidHostName are
// left out; a second entry with the same name (without regard to case) in the same section
// takes the first one's place, as a second write of a key does.
std::string HostsFileText(const std::vector<THostEntry>& Entries);

// Writes the entries as HostsPath and keeps the file it replaces as hosts.bak: the new file is
// written whole beside it, the old one copied to hosts.bak, then both renamed into place, so that
// neither file is ever left half written. Raises EIniFileException "Unable to write to <file>"
// with the system's reason; hosts.dat and hosts.bak then stay as they were.
void SaveHostsFile(const std::string& HostsPath, const std::vector<THostEntry>& Entries);
