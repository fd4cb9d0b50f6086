#pragma once
// A service's command line (the ImagePath of its record) as an argument list, without a shell.
// Blanks separate arguments; double quotes group blanks into one argument and are removed. The
// program is the first argument as it stands: an unquoted "/opt/my dir/svc" names the program
// "/opt/my", and no prefix of a path is ever tried as another program.

#include <string>
#include <vector>

std::vector<std::string> SplitImagePath(const std::string& ImagePath);

// Path in double quotes when it holds a blank and is not quoted yet, so that it reads back as one argument.
std::string QuoteImagePath(const std::string& Path);
