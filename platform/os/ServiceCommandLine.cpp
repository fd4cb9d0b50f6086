#include "ServiceCommandLine.h"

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
    const bool hasBlank = Path.find_first_of(" \t") != std::string::npos;
    return hasBlank && Path.front() != '"' ? "\"" + Path + "\"" : Path;
}
