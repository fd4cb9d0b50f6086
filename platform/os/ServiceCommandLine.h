#pragma once
// A service's command line (the ImagePath of its record) as an argument list, without a shell.
// Blanks separate arguments; double quotes group blanks into one argument and are removed. No
// prefix of a path is ever tried as another program: an unquoted "/opt/my dir/svc" is the program
// "/opt/my dir/svc" when that file exists (the manager quotes it first, QuoteImagePath), else the
// program "/opt/my" with an argument.

#include <string>
#include <vector>

std::vector<std::string> SplitImagePath(const std::string& ImagePath);

// A program path with a blank in double quotes, so that it reads back as one argument: only when
// it is not quoted yet and names an existing file as a whole (a command line with arguments
// stays as it is).
std::string QuoteImagePath(const std::string& Path);
