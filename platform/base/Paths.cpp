/*
 * Works out where the programs keep state and find their files. When TIKKORA_ROOT is set and not
 * empty, every state folder lies under it; otherwise each is a fixed system folder. The user's
 * folder falls back through XDG_CONFIG_HOME to the home folder. The program and data folders come
 * from the executable's link in /proc.
 */
#include "Paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so TIKKORA_ROOT= acts like no root.
    return value && *value ? std::string(value) : fallback;
}

std::string Root() { return EnvOr("TIKKORA_ROOT", ""); }

// $HOME, else the home the user database gives; never a folder others may write, such as /tmp,
// where anyone could plant a store for the user.
std::string HomeDir()
{
    const std::string home = EnvOr("HOME", "");
    if (!home.empty())
        return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return "/nonexistent";
}

} // namespace

std::string MachineStateDir()
{
    const std::string root = Root();
    return root.empty() ? "/var/lib/tikkora" : root + "/lib";
}

std::string RuntimeDir()
{
    const std::string root = Root();
    return root.empty() ? "/run/tikkora" : root + "/run";
}

std::string LogStateDir()
{
    const std::string root = Root();
    return root.empty() ? "/var/log/tikkora" : root + "/log";
}

std::string AutostartDir()
{
    const std::string root = Root();
    return root.empty() ? "/etc/xdg/autostart" : root + "/autostart";
}

bool StateRootMoved() { return !Root().empty(); }

std::string UserStateDir()
{
    const std::string root = Root();
    // Under a root, each user's folder is named by numeric uid, for example root/user/1000.
    if (!root.empty())
        return root + "/user/" + std::to_string(getuid());
    const std::string config = EnvOr("XDG_CONFIG_HOME", HomeDir() + "/.config");
    return config + "/tikkora";
}

std::string ProgramFileName()
{
    char buffer[4096];
    // n is the target's length, with no zero byte; if readlink fails or gives nothing, the name is
    // empty.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n <= 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

std::string ProgramName()
{
    const std::string path = ProgramFileName();
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is kept.
    return path.substr(path.rfind('/') + 1);
}

std::string ProgramFolder()
{
    const std::string path = ProgramFileName();
    return path.empty() ? "./" : path.substr(0, path.rfind('/') + 1);
}

std::string DataFolder() { return DataFolderOf(ProgramFolder()); }

std::string DataFolderOf(const std::string& ProgramFolder)
{
    const std::string installed = std::string("/") + TIKKORA_PROGRAM_DIR + "/";
    // If TIKKORA_PROGRAM_DIR were bin and TIKKORA_DATA_DIR share, /usr/bin/ would give
    // /usr/share/; a folder not ending in /bin/ is returned unchanged.
    if (ProgramFolder.size() < installed.size() ||
        ProgramFolder.compare(ProgramFolder.size() - installed.size(), installed.size(), installed) != 0)
        return ProgramFolder;
    return ProgramFolder.substr(0, ProgramFolder.size() - installed.size()) + "/" + TIKKORA_DATA_DIR + "/";
}

std::string FindFileIgnoringCase(const std::string& Folder, const std::string& Name)
{
    const std::string exact = Folder + Name;
    std::error_code error;
    // An exact match is returned without listing the folder, and an empty name gives the folder
    // itself.
    if (Name.empty() || std::filesystem::is_regular_file(exact, error))
        return exact;
    const auto sameName = [&Name](const std::string& Other) {
        return Other.size() == Name.size() && std::equal(Other.begin(), Other.end(), Name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(Folder, error)) {
        const std::string name = entry.path().filename().string();
        // Of names differing only in case, the smallest byte-wise is taken, so listing order does
        // not matter; with none, the name as given is returned.
        if (sameName(name) && entry.is_regular_file(error) && (found.empty() || name < found))
            found = name;
    }
    return Folder + (found.empty() ? Name : found);
}

bool ForceDirectories(const std::string& Path, unsigned Mode)
{
    if (Path.empty())
        return false;
    struct stat st {};
    if (stat(Path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Searching from size - 2 skips a trailing slash, so a/b/ has parent a; a slash at 0 means the
    // parent is /, and recursion stops.
    const size_t slash = Path.find_last_of('/', Path.size() - 2);
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(Path.substr(0, slash), Mode))
        return false;
    // EEXIST is accepted because the folder may have been made meanwhile; the last stat still
    // requires a folder.
    if (mkdir(Path.c_str(), Mode) != 0 && errno != EEXIST)
        return false;
    return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
