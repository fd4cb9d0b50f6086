#pragma once
// Lines for standard error, which a service manager and its services may share with one log
// file: each line goes out in one write, so that lines of several processes never mix. Errors
// that an administrator must see go to the system log as well.

#include <string>

// Writes Text and a line end to standard error in one write.
void WriteErrorLine(const std::string& Text);

// Text to the system log as an error, and "Source: Text" to standard error.
void ReportError(const std::string& Source, const std::string& Text);
