#pragma once
// A service's command line (the ImagePath of its record) as an argument list, without a shell.
// Blanks separate arguments; double quotes group blanks into one argument and are removed. A
// program path with a blank belongs in double quotes; an unquoted one is still found, as the
// longest program a blank could end (ResolveImagePath), never a shorter one.

#include <string>
#include <vector>

std::vector<std::string> SplitImagePath(const std::string& ImagePath);

// The argument list of ImagePath. Its program is the longest piece of the unquoted start, ended
// by a blank or by the line's end, that names an existing file: "/opt/my dir/svc -x" runs
// "/opt/my dir/svc" with "-x" when that file exists, whether or not "/opt/my" does. When no piece
// names a file, the program is the first argument (and is then missing).
std::vector<std::string> ResolveImagePath(const std::string& ImagePath);

// A program path with a blank in double quotes, so that it reads back as one argument: only when
// it is not quoted yet and names an existing file as a whole (a command line with arguments
// stays as it is).
std::string QuoteImagePath(const std::string& Path);
