#pragma once
// The clock decision of the time service: whether an answer sets the clock.

#include <cstdint>

// An answer Difference ms (non-negative) away from the clock sets it when forced, or when clock
// setting is on and the difference lies within SyncMinDiff and SyncMaxDiff (both inclusive; a
// SyncMaxDiff below 1 is no upper limit).
bool ClockMaySet(bool SyncClock, bool Force, int64_t Difference, int32_t SyncMinDiff, int32_t SyncMaxDiff);
