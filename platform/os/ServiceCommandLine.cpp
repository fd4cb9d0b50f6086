/*
 * Turns a service's command line into an argument list without a shell. SplitImagePath splits on
 * blanks outside double quotes and drops the quotes. ResolveImagePath takes an unquoted program
 * path that holds blanks as the longest leading piece that names a regular file. QuoteImagePath
 * wraps such a path in quotes so that the split reads it back as one argument.
 */
#include "ServiceCommandLine.h"

#include <sys/stat.h>

namespace {

// Relative names are taken from "/", the services' working folder.
bool IsFile(const std::string& Path)
{
    struct stat st {};
    // A relative piece such as "bin/svc" is checked as "/bin/svc".
    return stat((Path.front() == '/' ? Path : "/" + Path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::vector<std::string> SplitImagePath(const std::string& ImagePath)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (char c : ImagePath) {
        // A quote starts an argument even when nothing follows it, so "" gives an empty argument.
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

std::vector<std::string> ResolveImagePath(const std::string& ImagePath)
{
    const size_t start = ImagePath.find_first_not_of(" \t");
    // A blank-only line, or one whose program is quoted, needs no search.
    if (start == std::string::npos || ImagePath[start] == '"')
        return SplitImagePath(ImagePath);
    // The ends of the pieces that could be the program, the longest first.
    const size_t quote = ImagePath.find('"');
    std::vector<size_t> ends;
    if (quote == std::string::npos)
        ends.push_back(ImagePath.size());
    // For "/opt/my dir/svc -x", the pieces tried are the whole line, then "/opt/my dir/svc", then
    // "/opt/my". The line's end is a candidate only when the line holds no quote, and blanks are
    // searched only before the first quote.
    for (size_t at = ImagePath.find_last_of(" \t", quote == std::string::npos ? quote : quote - 1);
         at != std::string::npos && at > start; at = ImagePath.find_last_of(" \t", at - 1))
        ends.push_back(at);
    for (size_t end : ends) {
        const std::string program = ImagePath.substr(start, end - start);
        if (IsFile(program)) {
            // The remainder, starting at the blank, is split the usual way.
            std::vector<std::string> arguments = SplitImagePath(ImagePath.substr(end));
            arguments.insert(arguments.begin(), program);
            return arguments;
        }
    }
    return SplitImagePath(ImagePath);
}

std::string QuoteImagePath(const std::string& Path)
{
    struct stat st {};
    // Unlike IsFile, this stats Path exactly as given.
    const bool unquotedProgram = Path.find_first_of(" \t") != std::string::npos && Path.front() != '"' &&
                                 stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return unquotedProgram ? "\"" + Path + "\"" : Path;
}
