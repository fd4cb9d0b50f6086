/*
 * Writes, removes and checks desktop entries in the folder AutostartDir gives. Each entry name is
 * checked by EntryPath before any file is touched. Writing and removing first open that folder as
 * a TStateFolder: a missing folder gives false and a refused one raises. The Exec line is built by
 * quoting each argument, doubling "%" and escaping backslashes, and failures carry the entry's
 * path with the system's reason, its errno mapped to a Windows error code.
 */
#include "Autostart.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "WholeFile.h"
#include "base/Paths.h"
#include "base/StateFolder.h"
#include "rtl/Exceptions.h"
#include "WinError.h"

namespace {

// An argument with one of these is quoted in an Exec value.
constexpr const char* Reserved = " \t\n\"'\\><~|&;$*?#()`";

void CheckText(const std::string& Text)
{
    for (const unsigned char c : Text)
        if (c < 0x20 || c == 0x7F)
            throw EConvertError("A desktop entry cannot hold the control character in \"" + Text + "\"");
}

std::string EntryPath(const std::string& Name)
{
    // A "/" would place the entry outside the folder, so such a name is refused before any path is
    // built.
    if (Name.empty() || Name.find('/') != std::string::npos)
        throw EConvertError("\"" + Name + "\" is not a name for a desktop entry");
    CheckText(Name);
    return AutostartDir() + "/" + Name + ".desktop";
}

std::string QuoteArgument(const std::string& Argument)
{
    std::string text;
    for (const char c : Argument) {
        if (c == '%')
            text += '%';
        text += c;
    }
    // An argument is left unquoted only when it is non-empty and has no reserved character: "100%"
    // becomes 100%% as it stands, while an empty argument becomes "" and "a b" becomes "a b" in
    // quotes.
    if (!Argument.empty() && Argument.find_first_of(Reserved) == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        // Inside double quotes these four characters are escaped. With EscapeValue after it, the
        // argument a"b becomes "a\"b" here and then "a\\"b" in the Exec value.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A string value of a desktop entry: a backslash is written as two.
std::string EscapeValue(const std::string& Value)
{
    std::string escaped;
    for (const char c : Value) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The entry and the system's reason only: the caller says in its own language what failed.
EOSError OSError(const std::string& Path)
{
    // errno is read once, before any string is built, so that the message and the code come from
    // the same error.
    const int error = errno;
    return EOSError(Path + ": " + std::strerror(error), static_cast<int>(WinErrorFromErrno(error)));
}

// The entries' folder is a state folder (StateFolder.h): root's entries go nowhere else.
EOSError RefusedFolder(const std::string& Path, const TStateFolder& Folder)
{
    return EOSError(Path + ": " + Folder.Why(), static_cast<int>(ERROR_ACCESS_DENIED));
}

} // namespace

std::string DesktopExec(const std::string& Program, const std::vector<std::string>& Arguments)
{
    CheckText(Program);
    std::string line = QuoteArgument(Program);
    for (const std::string& argument : Arguments) {
        CheckText(argument);
        line += " " + QuoteArgument(argument);
    }
    return EscapeValue(line);
}

bool WriteAutostart(const std::string& Name, const std::string& Caption, const std::string& Program,
                    const std::vector<std::string>& Arguments)
{
    const std::string path = EntryPath(Name);
    CheckText(Caption);
    const TStateFolder folder(AutostartDir());
    // A missing folder means nothing is started at login, so false is returned without writing.
    if (folder.Missing())
        return false;
    if (!folder.IsOpen())
        throw RefusedFolder(path, folder);
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=" + EscapeValue(Caption) + "\n"
                              "Exec=" + DesktopExec(Program, Arguments) + "\n"
                              "Terminal=false\n"
                              "NoDisplay=true\n";
    if (!WriteWholeFile(path, entry))
        throw OSError(path);
    return true;
}

bool RemoveAutostart(const std::string& Name)
{
    const std::string path = EntryPath(Name);
    const TStateFolder folder(AutostartDir());
    if (folder.Missing())
        return false;
    if (!folder.IsOpen())
        throw RefusedFolder(path, folder);
    if (unlink(path.c_str()) == 0)
        return true;
    // No entry to remove gives false rather than an error.
    if (errno == ENOENT)
        return false;
    throw OSError(path);
}

bool AutostartExists(const std::string& Name)
{
    struct stat st {};
    // lstat makes a symbolic link count as an entry even when its target is gone. A bad name
    // raises here as it does in the other calls.
    return lstat(EntryPath(Name).c_str(), &st) == 0;
}
