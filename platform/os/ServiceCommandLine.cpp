#include "ServiceCommandLine.h"

#include <sys/stat.h>

std::vector<std::string> SplitImagePath(const std::string& ImagePath)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (char c : ImagePath) {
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

std::string QuoteImagePath(const std::string& Path)
{
    struct stat st {};
    const bool unquotedProgram = Path.find_first_of(" \t") != std::string::npos && Path.front() != '"' &&
                                 stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return unquotedProgram ? "\"" + Path + "\"" : Path;
}
