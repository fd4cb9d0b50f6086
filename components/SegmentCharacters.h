#pragma once
// The characters of the 16-segment display and the segments each lights: digits, the letters
// A to Z (lower case as upper case), ":", ".", "-", "+" and "*".

#include <cstdint>

// The lit segments of a character (bit n: segment n), 0 for one the display does not draw.
uint16_t SegmentScheme(char Character);
