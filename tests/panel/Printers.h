#pragma once
// How the panel's tests print what they compare.

#include <ostream>

#include "panel/HostsFile.h"

inline void PrintTo(const THostEntry& E, std::ostream* Out)
{
    *Out << "{" << E.Name << " | " << E.Description << " | " << E.Code << " | " << E.Country << " | " << E.State << "}";
}
