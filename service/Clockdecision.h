#pragma once
// The clock decision of the time service: whether an answer sets the clock, and how far from
// the reference the clock is after it.

#include <cstdint>

#include "net/Asntpdata.h"

// An answer Difference ms (non-negative) away from the clock sets it when forced, or when clock
// setting is on and the difference lies within SyncMinDiff and SyncMaxDiff (both inclusive; a
// SyncMaxDiff below 1 is no upper limit).
bool ClockMaySet(bool SyncClock, bool Force, int64_t Difference, int32_t SyncMinDiff, int32_t SyncMaxDiff);

// The largest frequency error a clock is taken to have, as NTP takes it: the dispersion of a
// synchronised clock grows by this much for every second since its last sync.
constexpr double ClockDriftPpm = 15;

// How far from the reference the clock is after an answer, as the SNTP server tells its clients
// (RFC 5905), in ms: the answering server's root delay plus the round trip of our exchange, and
// its root dispersion plus the error of our exchange: what the answer left of the difference
// (ResidualMs; 0 once the clock was set to it), the server's precision, the resolution of our
// clock (1 ms) and the drift over the round trip. Without an SNTP packet (Time and Daytime
// answers, packets heard while listening) the answering server's figures are unknown and the
// answer's resolution is a whole second.
struct TSyncDistance {
    double RootDelay;
    double RootDispersion;
};
TSyncDistance SyncDistance(const TASntpData* Data, int64_t ResidualMs);
