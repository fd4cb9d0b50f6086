#pragma once
// The outcome of the time service's last query, kept in the settings key as the 248-byte
// binary value "ClockStatus" (little-endian):
//   0 Host (200 bytes), 200 Addr (20 bytes): texts ended by a zero byte, rest zero
//   220 Mode, 224 Leap, 228 Diff (ms): signed 32-bit
//   232 DateTime: IEEE double, days since 1899-12-30, UTC
//   240 flags: bit 0 = Sync, other bits 0;  244 reserved: 0
// Only the service writes it; the service and the panel read it.

#include <cstdint>
#include <string>

#include "rtl/Component.h"
#include "rtl/DateTime.h"

constexpr int ClockRecordSize = 248;

class TATikkoraClockStatus : public TObject {
public:
    std::string Addr;  // dotted address of the server that answered
    std::string Host;  // that server's name as configured
    int32_t Mode = 0;  // host protocol code of the query
    int32_t Leap = 0;  // leap indicator of the answer
    int32_t Diff = 0;  // server time minus local clock, ms
    bool Sync = false; // the last query round set the clock
    TDateTime DateTime = 0;

    // Reads the record; a missing key or value leaves the fields as they are. A value that is not
    // binary or is longer than the record raises ERegistryException and changes nothing; a
    // shorter one reads as if the rest were zeros. The key is opened for reading only.
    void Load();
    // Writes the record, creating the key when missing; false (nothing written) when the key
    // cannot be opened or written. Texts are cut at a character boundary to 199 and 19 bytes.
    bool Save() const;
};
