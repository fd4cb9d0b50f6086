#pragma once
// Numbers as little-endian bytes inside byte strings, the way Windows lays them out in registry
// values and in the records that cross program boundaries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The low Count bytes of Value, the lowest first.
inline std::string LittleEndianBytes(uint64_t Value, size_t Count)
{
    std::string bytes;
    for (size_t i = 0; i < Count; ++i)
        bytes += static_cast<char>((Value >> (8 * i)) & 0xFF);
    return bytes;
}

// The number that Bytes (at most 8) give, the lowest first.
inline uint64_t FromLittleEndian(std::string_view Bytes)
{
    uint64_t value = 0;
    for (size_t i = Bytes.size(); i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(Bytes[i]);
    return value;
}
