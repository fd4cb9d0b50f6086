/*
 * Builds the registry values for the user's shell folders once per process, from the environment
 * and user-dirs.dirs. The first static gathers name and folder pairs. The second turns those pairs
 * into facts whose text points into them, and the pairs live as long as the process.
 */
#include "ShellFolders.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

std::string Env(const char* Name)
{
    // An empty variable counts as unset, so its default folder is used.
    const char* value = std::getenv(Name);
    return value && *value ? value : "";
}

// The folders user-dirs.dirs names, by variable: lines XDG_DESKTOP_DIR="$HOME/Desktop".
std::map<std::string, std::string> UserDirs(const std::string& Home, const std::string& Config)
{
    // Only lines with "=" that do not start with "#" are read. One pair of surrounding quotes is
    // removed, and a leading "$HOME" becomes Home: XDG_DESKTOP_DIR="$HOME/Desktop" with Home
    // /home/u gives /home/u/Desktop. Values that are not absolute paths are dropped. A missing
    // file gives an empty map.
    std::map<std::string, std::string> dirs;
    std::ifstream file(Config + "/user-dirs.dirs");
    for (std::string line; std::getline(file, line);) {
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = Home + value.substr(5);
        if (!value.empty() && value[0] == '/')
            dirs[line.substr(0, equals)] = value;
    }
    return dirs;
}

} // namespace

const std::vector<TRegistryFact>& ShellFolderFacts()
{
    static const std::vector<std::pair<std::string, std::string>> folders = [] {
        const std::string home = Env("HOME");
        std::vector<std::pair<std::string, std::string>> list;
        // Without HOME no folder is served, not even one an XDG variable names.
        if (home.empty())
            return list;
        const std::string config = Env("XDG_CONFIG_HOME").empty() ? home + "/.config" : Env("XDG_CONFIG_HOME");
        const std::string data = Env("XDG_DATA_HOME").empty() ? home + "/.local/share" : Env("XDG_DATA_HOME");
        const std::string cache = Env("XDG_CACHE_HOME").empty() ? home + "/.cache" : Env("XDG_CACHE_HOME");
        list = {{"AppData", config}, {"Local AppData", data}, {"Cache", cache}, {"Fonts", data + "/fonts"}};
        const std::map<std::string, std::string> dirs = UserDirs(home, config);
        const std::pair<const char*, const char*> named[] = {{"DeskTop", "XDG_DESKTOP_DIR"},
                                                             {"Personal", "XDG_DOCUMENTS_DIR"},
                                                             {"My Pictures", "XDG_PICTURES_DIR"},
                                                             {"Templates", "XDG_TEMPLATES_DIR"}};
        // Each of the four named folders is added only when user-dirs.dirs gives it an absolute
        // path.
        for (const auto& [name, variable] : named)
            if (const auto it = dirs.find(variable); it != dirs.end())
                list.emplace_back(name, it->second);
        return list;
    }();
    static const std::vector<TRegistryFact> facts = [] {
        std::vector<TRegistryFact> list;
        for (const auto& [name, folder] : folders)
            list.push_back({"", name.c_str(), folder.c_str()});
        return list;
    }();
    return facts;
}
