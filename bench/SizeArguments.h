#pragma once
// The sizes in MB a benchmark is asked for on its command line, or its own when none are given.

#include <cstdlib>
#include <vector>

inline std::vector<size_t> SizesInMb(int argc, char** argv, std::vector<size_t> Defaults)
{
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(static_cast<size_t>(std::atoi(argv[i])));
    return sizes.empty() ? Defaults : sizes;
}
