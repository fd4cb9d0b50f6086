#pragma once
// A command's usage on request, as Linux commands give it: "--help" or "-h" as the first
// argument asks for it, on standard output, and the command then ends with exit status 0.
// Header-only, so that the build's own tools can use it too.

#include <cstdio>
#include <cstring>

// True when the command line asks for the usage.
inline bool UsageAsked(int argc, char** argv)
{
    return argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

// True, with Usage written to standard output, when the command line asks for the usage.
inline bool PrintUsageWhenAsked(int argc, char** argv, const char* Usage)
{
    if (!UsageAsked(argc, argv))
        return false;
    std::fputs(Usage, stdout);
    return true;
}
