#pragma once
// Lines for standard error, which a service manager and its services may share with one log
// file: each line goes out in one write, so that lines of several processes never mix.

#include <string>

// Writes Text and a line end to standard error in one write.
void WriteErrorLine(const std::string& Text);
