#pragma once
// The one way to read and set the wall clock. TIKKORA_CLOCK chooses the backend:
//   unset or "system"   the machine's clock (setting it needs the right to set the clock);
//   "simulated"         the machine's clock plus an offset kept in RuntimeDir()/simulated-clock,
//                       shared by all processes of that state folder; setting it rewrites the offset.
// Any other value stops the program with a message on stderr and exit status 2. Reading either
// clock makes no system call (the offset file is mapped). The monotonic tick counter is never
// simulated.

#include <cstdint>
#include <string>

enum class TClockBackend { System, Simulated };
TClockBackend ClockBackend();

// UTC now, in milliseconds since 1970-01-01.
int64_t ClockUtcMilliseconds();
// A moment stamped by the machine's clock (as the system stamps arriving packets), on this
// clock.
int64_t ClockFromSystemMilliseconds(int64_t SystemUnixMilliseconds);

// Sets UTC. On failure returns false with the Windows error code and its system text
// (1314 "A required privilege is not held by the client." without the right to set the clock;
// 5 "Access is denied." when the simulated clock's offset cannot be stored).
bool ClockSetUtcMilliseconds(int64_t UnixMilliseconds, int& ErrorCode, std::string& ErrorText);

// The simulated clock's offset from the machine's clock, in ms (0 when none is stored).
int64_t SimulatedClockOffset();
// False when the offset cannot be stored.
bool SetSimulatedClockOffset(int64_t Milliseconds);

// The time-zone facts as Windows gives them: UTC = local time + bias, all in minutes.
enum TTimeZoneId { TIME_ZONE_ID_UNKNOWN = 0, TIME_ZONE_ID_STANDARD = 1, TIME_ZONE_ID_DAYLIGHT = 2 };
struct TTimeZoneInformation {
    int Bias = 0;         // standard time's bias
    int StandardBias = 0; // added in standard time (always 0 here)
    int DaylightBias = 0; // added in daylight time (usually -60)
};
// The zone information and whether standard or daylight time is in force now (honours TZ).
TTimeZoneId GetTimeZoneInformation(TTimeZoneInformation& Info);
// The bias in force at the given UTC moment: Bias plus the standard or daylight bias.
int ClockBiasMinutes(int64_t UtcMilliseconds);
// The local zone's abbreviation at the given UTC moment ("CET", "EST", "UTC"; honours TZ).
std::string ClockZoneAbbreviation(int64_t UtcMilliseconds);

// Milliseconds since an arbitrary start, monotonic; the 32-bit form wraps as Windows' does.
uint32_t GetTickCount();
uint64_t GetTickCount64();
