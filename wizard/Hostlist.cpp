#include "Hostlist.h"

#include <filesystem>

#include "rtl/IniFiles.h"
#include "rtl/StringList.h"

namespace {

constexpr const char* Sections[] = {"SNTP", "TimeTCP", "TimeUDP", "DaytimeTCP", "DaytimeUDP", "NIST"};
constexpr const char* Names[] = {"SNTP", "Time TCP", "Time UDP", "Daytime TCP", "Daytime UDP", "NIST"};
constexpr int CodeCount = 6;

} // namespace

const char* HostSection(int Code) { return Code >= 0 && Code < CodeCount ? Sections[Code] : ""; }

const char* ProtocolName(int Code) { return Code >= 0 && Code < CodeCount ? Names[Code] : ""; }

std::vector<THostRow> ReadHostFile(const std::string& Folder)
{
    std::vector<THostRow> rows;
    std::string path = Folder + "hosts.dat";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        path = Folder + "hosts.bak";
        if (!std::filesystem::is_regular_file(path, error))
            return rows;
    }
    const TIniFile file(path);
    TStringList keys;
    for (int code = 0; code < CodeCount; ++code) {
        file.ReadSection(Sections[code], keys);
        for (int i = 0; i < keys.Count(); ++i) {
            const std::string value = file.ReadString(Sections[code], keys.Strings(i), "");
            rows.push_back({keys.Strings(i), value.substr(0, value.find(';')), code});
        }
    }
    return rows;
}
