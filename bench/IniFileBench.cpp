// Times reading an item list from a profile (INI) file, as a language file's combo or list
// items are read: the section's key names, then each key's value, one read at a time, in
// milliseconds for lists of 1,000 to 20,000 lines. Every read sees the file as it is now; the
// file is parsed again only when it changed.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/Usage.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"

namespace {

void Measure(const std::string& Folder, int Lines)
{
    const std::string path = Folder + "/items-" + std::to_string(Lines) + ".ini";
    {
        std::ofstream file(path, std::ios::binary);
        file << "[OptionForm]\r\nCaption=Einstellungen\r\n[OptionForm.UnitCombo.Items]\r\n";
        for (int i = 0; i < Lines; ++i)
            file << "Item" << i << "=Zeitserver Nummer " << i << " (\u00FC" "berall)\r\n";
        file << "[OptionForm.HostList.Columns]\r\nColumn0=Name\r\n";
    }
    const auto start = std::chrono::steady_clock::now();
    TIniFile ini(path);
    TStringList keys;
    ini.ReadSection("OptionForm.UnitCombo.Items", keys);
    size_t bytes = 0;
    for (int i = 0; i < keys.Count(); ++i)
        bytes += ini.ReadString("OptionForm.UnitCombo.Items", keys.Strings(i), "").size();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%6d items: %9.1f ms  (%zu bytes read)\n", keys.Count(), took.count(), bytes);
}

const char* Usage =
    "usage: ini_file_bench\n"
    "Prints the milliseconds that reading an item list of 1,000 to 20,000 lines from an INI file\n"
    "takes, read as a language file's lists are read (key names, then each value).\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintUsageWhenAsked(argc, argv, Usage))
        return 0;
    std::string folder = (std::filesystem::temp_directory_path() / "tikkora-ini-bench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    for (const int lines : {1000, 5000, 10000, 20000})
        Measure(folder, lines);
    std::filesystem::remove_all(folder);
    return 0;
}
