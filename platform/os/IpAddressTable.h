#pragma once
// The IPv4 address table of this computer: each address of an interface that is up, with its
// mask, in ascending order of address.

#include <cstdint>
#include <vector>

struct TIpAddressRow {
    uint32_t Address; // host byte order
    uint32_t Mask;
};

// False when the table cannot be read.
bool GetIpAddressTable(std::vector<TIpAddressRow>& Rows);
