/*
 * Maps a character to its 16-segment mask by a linear search of a fixed table, after folding the
 * character to upper case. Characters missing from the table give 0.
 */
#include "SegmentCharacters.h"

#include <cctype>

namespace {

struct TScheme {
    char Character;
    uint16_t Mask;
};

// Some characters share a mask, so the display draws them alike: '0' and 'O', '1' and 'I', '5' and
// 'S', '6' and 'G'.
const TScheme Schemes[] = {
    {'0', 0x003F}, {'1', 0x000C}, {'2', 0x0076}, {'3', 0x005E}, {'4', 0x004D}, {'5', 0x005B}, {'6', 0x007B},
    {'7', 0x000E}, {'8', 0x007F}, {'9', 0x005F}, {':', 0x4000}, {'.', 0x2000}, {'-', 0x0040}, {'+', 0x8040},
    {'*', 0x16C0}, {'A', 0x006F}, {'B', 0x0079}, {'C', 0x0033}, {'D', 0x007C}, {'E', 0x0073}, {'F', 0x0063},
    {'G', 0x007B}, {'H', 0x006D}, {'I', 0x000C}, {'J', 0x003C}, {'K', 0x0269}, {'L', 0x0031}, {'M', 0x02AD},
    {'N', 0x04AD}, {'O', 0x003F}, {'P', 0x0067}, {'Q', 0x043F}, {'R', 0x0467}, {'S', 0x005B}, {'T', 0x0902},
    {'U', 0x003D}, {'V', 0x1221}, {'W', 0x142D}, {'X', 0x1680}, {'Y', 0x0A80}, {'Z', 0x1212},
};

} // namespace

uint16_t SegmentScheme(char Character)
{
    // The cast to unsigned char first keeps a negative char a valid argument to toupper.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(Character)));
    for (const TScheme& scheme : Schemes)
        if (scheme.Character == upper)
            return scheme.Mask;
    return 0;
}
