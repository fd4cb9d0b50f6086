#pragma once
// Numbers as bytes: little-endian, the way Windows lays them out in registry values and in the
// records that cross program boundaries; big-endian (network order), the way the time protocols
// send them.

#include <cstddef>
#include <cstdint>
#include <span>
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

// The 32-bit number at the start of Bytes (at least 4), the highest byte first.
inline uint32_t FromBigEndian32(std::span<const uint8_t> Bytes)
{
    return uint32_t{Bytes[0]} << 24 | uint32_t{Bytes[1]} << 16 | uint32_t{Bytes[2]} << 8 | Bytes[3];
}

// Value into the first 4 bytes of Bytes, the highest byte first.
inline void ToBigEndian32(uint32_t Value, std::span<uint8_t> Bytes)
{
    Bytes[0] = static_cast<uint8_t>(Value >> 24);
    Bytes[1] = static_cast<uint8_t>(Value >> 16);
    Bytes[2] = static_cast<uint8_t>(Value >> 8);
    Bytes[3] = static_cast<uint8_t>(Value);
}
