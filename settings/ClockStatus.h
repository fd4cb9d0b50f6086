#pragma once
// The outcome of the time service's last query, kept in the settings key as the binary value
// "ClockStatus", a TATikkoraClockRecord. Only the service writes it; the service and the panel
// read it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtl/Component.h"
#include "rtl/DateTime.h"

// The record as stored: 248 bytes, little-endian, without padding.
struct TATikkoraClockRecord {
    char Host[200];    // ended by a zero byte, rest zero
    char Addr[20];     // the same
    int32_t Mode;      // host protocol code
    int32_t Leap;      // leap indicator
    int32_t Diff;      // ms
    double DateTime;   // days since 1899-12-30, UTC
    uint32_t Flags;    // bit 0: Sync; other bits 0
    uint32_t Reserved; // 0
};
static_assert(sizeof(TATikkoraClockRecord) == 248 && offsetof(TATikkoraClockRecord, Mode) == 220 &&
              offsetof(TATikkoraClockRecord, DateTime) == 232 && offsetof(TATikkoraClockRecord, Flags) == 240);
static_assert(std::endian::native == std::endian::little, "the record is stored as it lies in memory");

constexpr int ClockRecordSize = sizeof(TATikkoraClockRecord);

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
